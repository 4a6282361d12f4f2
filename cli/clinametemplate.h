#pragma once
// --name: output paths built from an input's tags, as in
// '{albumartist|artist}/{album|Unknown album}/{disc}-{track:02} {title|filename}'.
//   {field}        a tag: title artist album albumartist track disc date year genre comment,
//                  or filename (the input's name without its extension)
//   {a|b|text}     the first of the fields that is set; an alternative that names no field is
//                  taken as it is written
//   {track:02}     the number padded with zeros to two digits (track and disc are numbers:
//                  of "3/12" the 3)
// The template's "/" makes folders. What a tag brings is made safe for a file name: separators and
// control characters become "_", a name cannot be "." or ".." or start with ".", and every part
// is cut (on a character's boundary) to what the file system takes.

#include <map>
#include <string>

struct MediaTags;

class CliNameTemplate {
 public:
  // Empty when the template can be used, else what is wrong with it.
  static std::string Check(const std::string& pattern);

  // The fields of an input: its tags and its file name.
  static std::map<std::string, std::string> Fields(const MediaTags& tags, const std::string& input);

  // The relative path (folders and file name, no extension) for these fields. nameMax is the
  // longest file name the file system takes; the last part leaves room for the extension and a
  // "_conv" number.
  static std::string Render(const std::string& pattern,
                            const std::map<std::string, std::string>& fields,
                            std::size_t nameMax = 255);
};
