// Tags into finished outputs, with TagLib. Each file type is opened by its own class, so the
// file's name (a temporary one, with any extension) does not decide how it is read.

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <string>

#include "platform/tags/mediatags.h"

namespace {

TagLib::String Text(const std::string& utf8) {
  return TagLib::String(utf8, TagLib::String::UTF8);
}

// Text frames in UTF-8, which ID3v2.4 allows for every frame.
void SetText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
  if (value.empty()) return;
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(Text(value));
  tag.addFrame(frame);
}

void FillId3v2(TagLib::ID3v2::Tag& tag, const MediaTags& t) {
  SetText(tag, "TIT2", t.title);
  SetText(tag, "TPE1", t.artist);
  SetText(tag, "TALB", t.album);
  SetText(tag, "TPE2", t.albumArtist);
  SetText(tag, "TRCK", t.track);
  SetText(tag, "TPOS", t.disc);
  SetText(tag, "TDRC", t.date);
  SetText(tag, "TCON", t.genre);
  if (!t.comment.empty()) {
    tag.removeFrames("COMM");
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("eng");
    comment->setText(Text(t.comment));
    tag.addFrame(comment);
  }
  if (!t.cover.empty()) {
    tag.removeFrames("APIC");
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setTextEncoding(TagLib::String::UTF8);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType(t.coverMime);
    picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(t.cover.data()),
                                           static_cast<unsigned>(t.cover.size())));
    tag.addFrame(picture);
  }
}

void SetInfo(TagLib::RIFF::Info::Tag& tag, const char* id, const std::string& value) {
  if (!value.empty()) tag.setFieldText(id, Text(value));
}

std::string WriteId3v2File(const std::string& path, const MediaTags& t) {
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid()) return "not an MP3 file TagLib can read";
  FillId3v2(*file.ID3v2Tag(true), t);
  if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                 TagLib::File::DoNotDuplicate))
    return "the tags could not be saved";
  return {};
}

std::string WriteRiffFile(const std::string& path, const MediaTags& t) {
  TagLib::RIFF::WAV::File file(path.c_str(), false);
  if (!file.isValid()) return "not a WAVE file TagLib can read";
  TagLib::RIFF::Info::Tag& info = *file.InfoTag();
  SetInfo(info, "INAM", t.title);
  SetInfo(info, "IART", t.artist);
  SetInfo(info, "IPRD", t.album);
  SetInfo(info, "IPRT", t.track);
  SetInfo(info, "ICRD", t.date);
  SetInfo(info, "IGNR", t.genre);
  SetInfo(info, "ICMT", t.comment);
  // The INFO list has no field for a picture: it goes into an "id3 " chunk with the rest.
  if (!t.cover.empty()) FillId3v2(*file.ID3v2Tag(), t);
  const auto which =
      t.cover.empty() ? TagLib::RIFF::WAV::File::Info : TagLib::RIFF::WAV::File::AllTags;
  if (!file.save(which, TagLib::File::StripOthers, TagLib::ID3v2::v4))
    return "the tags could not be saved";
  return {};
}

void SetAsf(TagLib::ASF::Tag& tag, const char* name, const std::string& value) {
  if (!value.empty()) tag.setAttribute(name, TagLib::ASF::Attribute(Text(value)));
}

std::string WriteAsfFile(const std::string& path, const MediaTags& t) {
  TagLib::ASF::File file(path.c_str(), false);
  if (!file.isValid() || file.tag() == nullptr) return "not an ASF file TagLib can read";
  TagLib::ASF::Tag& tag = *file.tag();
  if (!t.title.empty()) tag.setTitle(Text(t.title));
  if (!t.artist.empty()) tag.setArtist(Text(t.artist));
  if (!t.comment.empty()) tag.setComment(Text(t.comment));
  SetAsf(tag, "WM/AlbumTitle", t.album);
  SetAsf(tag, "WM/AlbumArtist", t.albumArtist);
  SetAsf(tag, "WM/TrackNumber", t.track);
  SetAsf(tag, "WM/PartOfSet", t.disc);
  SetAsf(tag, "WM/Year", t.date);
  SetAsf(tag, "WM/Genre", t.genre);
  if (!t.cover.empty()) {
    TagLib::ASF::Picture picture;
    picture.setType(TagLib::ASF::Picture::FrontCover);
    picture.setMimeType(t.coverMime);
    picture.setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(t.cover.data()),
                                          static_cast<unsigned>(t.cover.size())));
    tag.setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
  }
  if (!file.save()) return "the tags could not be saved";
  return {};
}

}  // namespace

std::string WriteMediaTags(const std::string& path, TagContainer container, const MediaTags& t) {
  if (t.Empty()) return {};
  switch (container) {
    case TagContainer::Id3v2:
      return WriteId3v2File(path, t);
    case TagContainer::RiffWav:
      return WriteRiffFile(path, t);
    case TagContainer::Asf:
      return WriteAsfFile(path, t);
  }
  return {};
}
