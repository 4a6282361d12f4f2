/*
 * Checks how name templates become output paths. Fields turns the tags and the input's path into
 * values, Render fills the pattern with them, and Check judges a pattern alone, returning an empty
 * string when it can work.
 */
#include "cli/clinametemplate.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/tags/mediatags.h"

namespace {

TEST(CliNameTemplate, PathsFromTags) {
  MediaTags full;
  full.Set("TITLE", "Song");
  full.Set("ARTIST", "Band");
  full.Set("ALBUMARTIST", "Various");
  full.Set("ALBUM", "Best Of");
  full.Set("TRACKNUMBER", "3/12");
  full.Set("DISCNUMBER", "1/2");
  full.Set("DATE", "1999-05-01");
  MediaTags bare;
  bare.Set("TITLE", "Only a title");
  // Values that would otherwise add a folder level, name the parent folder or make a hidden file.
  MediaTags hostile;
  hostile.Set("TITLE", "AC/DC\\live\tagain\x7f");
  hostile.Set("ALBUM", "..");
  hostile.Set("ARTIST", ".hidden");
  MediaTags longTitle;
  longTitle.Set("ARTIST", "A");
  std::string title;
  for (int i = 0; i < 100; ++i) title += "曲";  // 300 bytes
  longTitle.Set("TITLE", title);

  const std::string pattern =
      "{albumartist|artist}/{album|Unknown album}/{disc}-{track:02} {title}";
  const struct {
    const char* what;
    // A reference, so the tag sets above must outlive the table.
    const MediaTags& tags;
    std::string pattern;
    std::string expected;
  } cases[] = {
      {"every tag", full, pattern, "Various/Best Of/1-03 Song"},
      {"missing tags fall back", bare, "{albumartist|artist|Unknown}/{album|filename}/{title}",
       "Unknown/in file/Only a title"},
      {"nothing to fall back on", bare, pattern, "_/Unknown album/- Only a title"},
      {"separators and control characters", hostile, "{artist}/{album}/{title}",
       "_hidden/_/AC_DC_live_again_"},
      {"the year and padding with spaces", full, "{year}/{track:3}", "1999/  3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        CliNameTemplate::Render(c.pattern, CliNameTemplate::Fields(c.tags, "/m/in file.flac")),
        c.expected);
  }

  // a title of 300 bytes is cut on a character's boundary, leaving room for the extension
  const std::string path =
      CliNameTemplate::Render("{artist}/{title}", CliNameTemplate::Fields(longTitle, "x.flac"));
  const std::string name = path.substr(path.find('/') + 1);
  // The room is 255 - 16 = 239 bytes. Characters of three bytes fill 237 of them, so the cut may
  // waste two bytes at most.
  EXPECT_LE(name.size(), 255u - 16);
  EXPECT_GE(name.size(), 255u - 16 - 2);
  EXPECT_EQ(name.size() % 3, 0u);  // whole characters of three bytes each
}

TEST(CliNameTemplate, TemplatesThatCannotWork) {
  EXPECT_EQ(CliNameTemplate::Check("{artist}/{track:02} {title|filename}"), "");
  // In turn: a brace not closed, one not opened, an unknown field, a bad width, no field at all,
  // an empty folder name and an empty alternative.
  for (const char* bad :
       {"{artist", "artist}", "{nosuchtag}", "{track:x}", "plain name", "/{title}", "{|title}"})
    EXPECT_NE(CliNameTemplate::Check(bad), "") << bad;
}

}  // namespace
