#pragma once
// The tag step: after an output's audio is complete, the input's tags and front cover go into it,
// in the place its type keeps them. Every front end's conversions pass through it, in the job.

#include <functional>
#include <string>
#include <vector>

#include "platform/tags/mediatags.h"

class CTagStep {
 public:
  // Whether a conversion writes tags: as the stored setting "data"/"Tags" says (1, the default,
  // writes them; 0 writes none), or always, or never, as a front end decides.
  enum class Mode { Stored, On, Off };

  struct Result {
    int error = 0;                   // 0, or the number the conversion fails with
    std::vector<std::string> notes;  // what the user should read: a cut value, a skipped cover
  };

  // The tags of input into the finished file written, of the output type given. The loudness
  // gains are left out unless the volume is 100 %: they would be wrong for the changed samples.
  // Tags that cannot be written are a note; a write that failed part-way has moved audio it
  // could not put back, and fails the conversion.
  // It reads and writes with FFmpeg and TagLib, so it comes with the program's parts (see
  // CConversionParts), which the window program loads after its first paint.
  // adjust, when set, changes the tags last, knowing the output's container (the loudness step
  // adds the gains it measured).
  using Adjust = std::function<void(MediaTags& tags, TagContainer container)>;
  static Result Run(const std::string& input, const std::string& written, int type, int volume,
                    const Adjust& adjust);
};
