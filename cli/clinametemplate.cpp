#include "cli/clinametemplate.h"

#include <array>
#include <cctype>
#include <vector>

#include "foundation/mbstring.h"
#include "foundation/pathfunctions.h"
#include "platform/tags/mediatags.h"

namespace {

constexpr std::array kFields{"title", "artist", "album", "albumartist", "track",   "disc",
                             "date",  "year",   "genre", "comment",     "filename"};

bool IsField(const std::string& name) {
  for (const char* f : kFields)
    if (name == f) return true;
  return false;
}

// What is inside one pair of braces: alternatives and a width.
struct Slot {
  std::vector<std::string> alternatives;
  int width = 0;
  bool zeros = false;
};

// The slot's text, or an error: "{" without "}", an empty slot, a width that is no number.
std::string ParseSlot(const std::string& inside, Slot& slot) {
  std::string body = inside;
  if (const auto colon = body.find(':'); colon != std::string::npos) {
    const std::string spec = body.substr(colon + 1);
    body.resize(colon);
    if (spec.empty() || spec.size() > 3 ||
        spec.find_first_not_of("0123456789") != std::string::npos)
      return "the width '" + spec + "' in {" + inside + "} is not a number";
    slot.zeros = spec[0] == '0';
    slot.width = std::stoi(spec);
  }
  std::size_t at = 0;
  for (;;) {
    const std::size_t bar = body.find('|', at);
    slot.alternatives.push_back(body.substr(at, bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (!IsField(slot.alternatives.front()))
    return "{" + inside +
           "} names no tag (title, artist, album, albumartist, track, disc, date, "
           "year, genre, comment, filename)";
  return {};
}

// A tag's text as one part of a path.
std::string Safe(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  return out;
}

// Cut to `max` bytes on a UTF-8 character's boundary.
std::string Cut(std::string text, std::size_t max) {
  text.resize(Utf8PrefixLength(text, max));
  return text;
}

std::string NumberOf(const std::string& value) {
  std::size_t end = 0;
  while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) ++end;
  return value.substr(0, end);
}

}  // namespace

std::string CliNameTemplate::Check(const std::string& pattern) {
  bool any = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '}') return "--name: '}' without '{' in " + pattern;
    if (pattern[i] != '{') continue;
    const std::size_t close = pattern.find('}', i);
    if (close == std::string::npos) return "--name: '{' without '}' in " + pattern;
    Slot slot;
    if (const std::string e = ParseSlot(pattern.substr(i + 1, close - i - 1), slot); !e.empty())
      return "--name: " + e;
    any = true;
    i = close;
  }
  if (!any) return "--name: the template " + pattern + " uses no tag, so every file gets one name";
  if (pattern.front() == '/') return "--name: the template names a path below the output folder";
  return {};
}

std::map<std::string, std::string> CliNameTemplate::Fields(const MediaTags& tags,
                                                           const std::string& input) {
  std::string name = input.substr(input.find_last_of('/') + 1);
  name = GetPathWithoutExt(name);
  const std::string date = tags.Get("DATE");
  std::string year;
  if (date.size() >= 4 && NumberOf(date).size() >= 4) year = date.substr(0, 4);
  return {{"title", tags.Get("TITLE")},
          {"artist", tags.Get("ARTIST")},
          {"album", tags.Get("ALBUM")},
          {"albumartist", tags.Get("ALBUMARTIST")},
          {"track", tags.Get("TRACKNUMBER")},
          {"disc", tags.Get("DISCNUMBER")},
          {"date", date},
          {"year", year},
          {"genre", tags.Get("GENRE")},
          {"comment", tags.Get("COMMENT")},
          {"filename", name}};
}

std::string CliNameTemplate::Render(const std::string& pattern,
                                    const std::map<std::string, std::string>& fields,
                                    std::size_t nameMax) {
  // Each part of the path is built from its literal text and its slots, then made a safe name.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '/') {
      parts.emplace_back();
      continue;
    }
    if (c != '{') {
      parts.back() += c;
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    Slot slot;
    ParseSlot(pattern.substr(i + 1, close - i - 1), slot);
    i = close;
    std::string value;
    for (const std::string& alt : slot.alternatives) {
      if (!IsField(alt)) {
        value = alt;  // a text written in the template
        break;
      }
      const auto it = fields.find(alt);
      if (it == fields.end() || it->second.empty()) continue;
      value = it->second;
      // "3/12" is track 3 of 12, disc "1/2" disc 1.
      if (alt == "track" || alt == "disc")
        if (const std::string n = NumberOf(value); !n.empty()) value = n;
      if (slot.width > 0) {
        // A number; a text that is none is taken as it is.
        if (const std::string n = NumberOf(value); !n.empty()) value = n;
        if (value.size() < static_cast<std::size_t>(slot.width))
          value.insert(0, static_cast<std::size_t>(slot.width) - value.size(),
                       slot.zeros ? '0' : ' ');
      }
      break;
    }
    parts.back() += Safe(value);
  }
  // Room for the extension (".flac" is the longest in use) and "_conv99".
  constexpr std::size_t kRoom = 16;
  std::string path;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    std::string part = Cut(parts[k], last ? nameMax - kRoom : nameMax);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (part.empty() || part == "." || part == "..") part = "_";
    if (part[0] == '.') part[0] = '_';  // no hidden file, no "..x" that reads as a way up
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}
