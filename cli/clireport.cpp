/*
 * Turns the outcome of each input into one line of JSON and appends it to the report file. Open
 * must succeed first, since the descriptor it stores is what Write uses and the destructor closes.
 * Add and AddFailure build the whole line in memory, passing text through JsonString and numbers
 * through helpers that yield the bare word null for an unknown value, then hand it to Write.
 * Nothing is buffered between lines.
 */
#include "cli/clireport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cli/workerpool.h"

namespace {

// The length of the UTF-8 sequence at text[i], 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length: 0xC3 is 110 followed by 00011, so c >> 5 is 6 and n
  // is 2. A stray continuation byte such as 0x80 matches no pattern and gives 0.
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A negative value means not known and becomes null; 26.8 becomes 26.800.
std::string Number(double v) {
  if (v < 0) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// A measure that may be negative, or not finite (silence): null then.
std::string Measure(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The file's loudness as it was converted; null when the run did not measure it.
std::string LoudnessJson(const TaskLoudness& l) {
  if (!l.measured) return "null";
  auto db = [](double linear) {
    // Converts an amplitude ratio to decibels: 0.5 gives -6.02. Zero has no logarithm, so it is
    // passed on as minus infinity, which Measure turns into null.
    return Measure(linear > 0 ? 20 * std::log10(linear) : -std::numeric_limits<double>::infinity());
  };
  return "{\"integrated_lufs\": " + Measure(l.integrated) + ", \"range_lu\": " + Measure(l.range) +
         ", \"sample_peak_dbfs\": " + db(l.samplePeak) + ", \"true_peak_dbtp\": " + db(l.truePeak) +
         ", \"gain_db\": " + (l.gainApplied ? Measure(l.gainDb) : "null") +
         ", \"gain_limited\": " + (l.limited ? "true" : "false") + "}";
}

// Gives null for an empty path, a failed stat, or anything but a regular file, such as a folder or
// a pipe.
std::string FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "null";
  return std::to_string(st.st_size);
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    if (n == 1 && c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (n > 1) {
      out.append(text, i, n);
    } else {
      char esc[8];
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          std::snprintf(esc, sizeof esc, "\\u%04x", c);  // a control character, or Latin-1
          out += esc;
      }
      // Steps over just one byte, so after a broken sequence the next byte is examined afresh as a
      // possible lead byte.
      i += 1;
      continue;
    }
    i += n;
  }
  return out + "\"";
}

CliReport::~CliReport() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CliReport::Open(const std::string& path) {
  // O_APPEND places each write at the current end of the file; O_NOFOLLOW makes the open fail when
  // the path's last component is a symbolic link.
  fd_ =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) return path + ": " + std::strerror(errno);
  return {};
}

void CliReport::Write(const std::string& line) {
  // Without an open report this does nothing, so Add and AddFailure may be called regardless.
  if (fd_ < 0) return;
  const std::string text = line + "\n";
  // One write for the line; one cut short by a full disk is not followed by a broken rest.
  const ssize_t n = ::write(fd_, text.data(), text.size());
  (void)n;
}

void CliReport::Add(const std::string& input, const TaskOutcome& o, const std::string& message,
                    double seconds) {
  std::string status;
  std::string text = message;
  // The order of the tests decides the status: an interrupt outranks everything, and a non-audio
  // input with a failure text falls through to failed.
  if (o.interrupted)
    status = "interrupted";
  else if (o.notAudio && o.failure.empty())
    status = o.output.empty() ? "not-audio" : "copied";
  else if (o.error != 0 || !o.failure.empty()) {
    status = "failed";
    if (!o.failure.empty()) text = o.failure;
    // Message "a" with detail "b" becomes "a (b)"; with no message the detail stands alone,
    // without parentheses.
    if (!o.detail.empty())
      text += (text.empty() ? "" : " (") + o.detail + (text.empty() ? "" : ")");
  } else if (o.skipped)
    status = "skipped";
  else if (o.kept)
    status = "copied";
  else if (!o.shortNote.empty()) {
    status = "short";
    text = o.shortNote;
  } else
    status = "converted";
  // Guards the output's size and length: a skipped or failed input may still name an output, but
  // its size is reported as null. A copied non-audio file gets a size but no length.
  const bool wrote = status == "converted" || status == "copied" || status == "short";
  Write("{\"input\": " + JsonString(input) +
        ", \"output\": " + (o.output.empty() ? "null" : JsonString(o.output)) + ", \"status\": \"" +
        status + "\", \"error\": " + std::to_string(o.error) +
        ", \"message\": " + JsonString(text) + ", \"input_seconds\": " + Number(o.declaredSeconds) +
        ", \"output_seconds\": " + (wrote && !o.notAudio ? Number(o.audioSeconds) : "null") +
        ", \"input_bytes\": " + FileSize(input) +
        ", \"output_bytes\": " + (wrote ? FileSize(o.output) : "null") +
        ", \"seconds\": " + Number(seconds) + ", \"loudness\": " + LoudnessJson(o.loudness) + "}");
}

// The error code is 0 here although the input failed, so status is the field that tells. The line
// carries no loudness key, while Add writes one each time.
void CliReport::AddFailure(const std::string& input, const std::string& why) {
  Write("{\"input\": " + JsonString(input) + ", \"output\": null, \"status\": \"failed\", " +
        "\"error\": 0, \"message\": " + JsonString(why) +
        ", \"input_seconds\": null, \"output_seconds\": null, \"input_bytes\": " + FileSize(input) +
        ", \"output_bytes\": null, \"seconds\": null}");
}
