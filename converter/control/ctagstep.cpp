/*
 * Carries the input's tags over to a finished output and gathers what went wrong as notes; only a
 * damaged output sets an error. An unknown type or an empty set of tags leaves the output
 * untouched.
 */
#include "converter/control/ctagstep.h"

#include "converter/control/errormessages.h"
#include "converter/control/outputtype.h"
#include "platform/tags/mediatags.h"

CTagStep::Result CTagStep::Run(const std::string& input, const std::string& written, int type,
                               int volume, const Adjust& adjust) {
  Result result;
  const OutputTypeInfo* row = FindOutputType(type);
  if (row == nullptr) return result;
  MediaTags tags = ReadMediaTags(input);
  if (!tags.coverSkipped.empty()) result.notes.push_back(tags.coverSkipped);
  if (volume != 100) tags.DropGains();
  // After DropGains, so that gains added here stay; before the Empty check, so that they are
  // written even when the input had no tags.
  if (adjust) adjust(tags, row->tags);
  if (tags.Empty()) return result;

  const TagWriteResult r = WriteMediaTags(written, row->tags, tags);
  for (const std::string& detail : r.details) result.notes.push_back(detail);
  if (r.damaged) {
    result.error = kErrorCannotCreateOutput;
    result.notes.push_back("cannot write the tags: " + r.reason);
  } else if (!r.reason.empty()) {
    result.notes.push_back("tags not written: " + r.reason);
  }
  return result;
}
