// The resource library's contents: the dialog templates in the template text form (see
// platform/afx/afxtemplate.h: "control KIND ID X Y CX CY STYLE TEXT", dialog units, styles in
// hexadecimal) and four icons.
#include "platform/afx/afxresmodule.h"

// The array's length is unknown here, so sizeof cannot be used on it and each icon comes with a
// separate size. The extern is needed on both sides: a const at namespace scope is otherwise local
// to its source file. The names must match those that uipack/tools/drawicons.cpp writes,
// kIconNUMBER and kIconNUMBERSize.
extern const unsigned char kIcon135[];
extern const unsigned long kIcon135Size;
extern const unsigned char kIcon137[];
extern const unsigned long kIcon137Size;
extern const unsigned char kIcon139[];
extern const unsigned long kIcon139Size;
extern const unsigned char kIcon140[];
extern const unsigned long kIcon140Size;

namespace {

// Styles: 80c80080 a popup with caption, system menu and modal frame; 8000000 disabled;
// 80 auto horizontal scroll; 3 drop-down list.

// 100: the about box (its code takes the caption and frame away and makes it elliptic).
const char kAbout[] = R"(WAVRO-DIALOG 1
caption About Wavro
font 9 ＭＳ Ｐゴシック
size 180 104
style 80c80080 0
control icon 4000 28 26 21 20 0 
control static 1032 56 28 110 8 0 Wavro Version
control static -1 56 40 110 8 0 Audio file converter
control button 1018 36 58 108 12 0 Wavro on the web
control defbutton 1 60 78 60 18 0 OK
)";

// 107: MP3 settings.
const char kMp3[] = R"(WAVRO-DIALOG 1
caption MP3 / Layer-3 WAV Settings
font 9 ＭＳ Ｐゴシック
size 232 160
style 80c80080 0
control static 1029 10 12 136 8 0 Encode type:
control combo 1022 150 10 72 100 3 
control static 1011 10 30 136 8 0 MPEG1 Layer3 (CBR) bit rate:
control combo 1021 150 28 72 140 3 
control check 1005 10 48 212 10 0 Encode with a variable bit rate (VBR)
control group 1007 7 64 218 66 0 VBR settings:
control static 1008 15 80 130 16 0 Quality (0 best sound ... 9 smallest file):
control combo 1006 150 80 68 120 3 
control static 1009 15 106 130 8 0 MPEG2 Layer3 (VBR) bit rate:
control combo 1023 150 104 68 140 3 
control defbutton 1 118 138 50 14 0 OK
control button 2 172 138 50 14 0 Cancel
)";

// 4004: volume.
const char kVolume[] = R"(WAVRO-DIALOG 1
caption Volume
font 9 ＭＳ Ｐゴシック
size 160 62
style 80c80080 0
control static 4005 10 14 64 8 0 Volume:
control edit 4004 78 12 44 14 80 100
control static -1 126 14 20 8 0 %
control defbutton 1 55 38 50 14 0 OK
)";

// 7300: loudness normalisation, opened from the settings hub beside the volume. The target
// (7303) is in LUFS; the note (7305) says what normalising does to a conversion.
const char kLoudness[] = R"(WAVRO-DIALOG 1
caption Loudness
font 9 ＭＳ Ｐゴシック
size 220 104
style 80c80080 0
control check 7301 10 10 200 10 0 Normalize the loudness of every conversion
control static 7302 22 30 60 8 0 Target loudness:
control edit 7303 86 28 36 14 80 -16
control static 7304 126 30 84 8 0 LUFS (-70 to 0)
control static 7305 10 50 200 26 0 Each file is measured first, then converted with the gain that meets the target in place of the volume; its true peak stays at -1 dBTP or below.
control defbutton 1 106 84 50 14 0 OK
control button 2 160 84 50 14 0 Cancel
)";

// 6285: WMA settings.
const char kWma[] = R"(WAVRO-DIALOG 1
caption WMA Settings
font 9 ＭＳ Ｐゴシック
size 244 214
style 80c80080 0
control static 1021 10 12 64 8 0 Encode with
control comboex 1035 78 10 60 60 3 
control static 1022 142 12 92 8 0 profiles
control group 1023 7 28 230 52 0 Bit rate:
control static 1031 15 44 92 8 0 WMA v4 bit rate:
control combo 1024 110 42 118 120 3 
control static 1030 15 62 92 8 0 WMA v7 bit rate:
control combo 1020 110 60 118 120 3 
control group -1 7 84 230 64 0 PRX
control static 1032 15 98 92 8 0 PRX file:
control edit 4002 15 110 182 14 80 
control button 1013 200 110 28 14 0 ...
control check 1014 15 130 212 10 0 Encode in two passes (PRX)
control static 1033 10 152 224 40 0 To make WMA 9 or later files, create a PRX file with the Profile Editor of Windows Media Encoder 9.\nThe ZidErevoza tool that comes with this program makes them too.
control defbutton 1 132 194 50 14 0 OK
control button 2 186 194 50 14 0 Cancel
)";

// 7001 to 7005: the settings of the newer output types. The codec's own setting on top (7101,
// 7102, Opus's 7103), then the output's shape: channels (7106), sampling rate (7108) and, for
// the lossless types, bit depth (7110), with a note (7111).
const char kFlac[] = R"(WAVRO-DIALOG 1
caption FLAC Settings
font 9 ＭＳ Ｐゴシック
size 220 146
style 80c80080 0
control static 7101 10 12 120 8 0 Compression level (0-12):
control combo 7102 134 10 76 150 3 
control group 7104 7 28 206 90 0 Output
control static 7105 15 44 110 8 0 Channels:
control combo 7106 120 42 86 150 3 
control static 7107 15 62 110 8 0 Sampling rate:
control combo 7108 120 60 86 150 3 
control static 7109 15 80 110 8 0 Bit depth:
control combo 7110 120 78 86 100 3 
control static 7111 15 96 190 18 0 Level 5 is the usual one. A smaller bit depth is dithered.
control defbutton 1 106 126 50 14 0 OK
control button 2 160 126 50 14 0 Cancel
)";

// The VBR box (7103) takes a row of its own, so the Output group starts at 44 instead of the 28 it
// has for FLAC. There is no bit depth row. The sampling rate list has style 8000003, which is
// disabled (8000000) plus drop-down list (3): it is visible but cannot be changed, as the note
// below it explains.
const char kOpus[] = R"(WAVRO-DIALOG 1
caption Opus Settings
font 9 ＭＳ Ｐゴシック
size 220 146
style 80c80080 0
control static 7101 10 12 120 8 0 Bit rate:
control combo 7102 134 10 76 150 3 
control check 7103 10 28 200 10 0 Variable bit rate (VBR)
control group 7104 7 44 206 74 0 Output
control static 7105 15 60 110 8 0 Channels:
control combo 7106 120 58 86 150 3 
control static 7107 15 78 110 8 0 Sampling rate:
control combo 7108 120 76 86 150 8000003 
control static 7111 15 96 190 18 0 Opus is always encoded at 48000 Hz.
control defbutton 1 106 126 50 14 0 OK
control button 2 160 126 50 14 0 Cancel
)";

// The FLAC layout without its bit depth row. Rows are 18 units apart, so the group shrinks from 90
// to 72, the dialog from 146 to 128, and the buttons move up from 126 to 108. Keep these in step
// when adding or removing a row.
const char kAac[] = R"(WAVRO-DIALOG 1
caption AAC Settings
font 9 ＭＳ Ｐゴシック
size 220 128
style 80c80080 0
control static 7101 10 12 120 8 0 Bit rate:
control combo 7102 134 10 76 150 3 
control group 7104 7 28 206 72 0 Output
control static 7105 15 44 110 8 0 Channels:
control combo 7106 120 42 86 150 3 
control static 7107 15 62 110 8 0 Sampling rate:
control combo 7108 120 60 86 150 3 
control static 7111 15 78 190 18 0 The file is an MP4 audio file (.m4a).
control defbutton 1 106 108 50 14 0 OK
control button 2 160 108 50 14 0 Cancel
)";

// Has the same controls and positions as the AAC template; just the caption, the label 7101 and
// the note 7111 differ. The list 7102 holds a quality here and not a bit rate, though its ID is
// the same.
const char kVorbis[] = R"(WAVRO-DIALOG 1
caption Ogg Vorbis Settings
font 9 ＭＳ Ｐゴシック
size 220 128
style 80c80080 0
control static 7101 10 12 120 8 0 Quality (-1 smallest ... 10 best):
control combo 7102 134 10 76 150 3 
control group 7104 7 28 206 72 0 Output
control static 7105 15 44 110 8 0 Channels:
control combo 7106 120 42 86 150 3 
control static 7107 15 62 110 8 0 Sampling rate:
control combo 7108 120 60 86 150 3 
control static 7111 15 78 190 18 0 Quality 5 is the usual one.
control defbutton 1 106 108 50 14 0 OK
control button 2 160 108 50 14 0 Cancel
)";

// Has no codec setting, so 7101 to 7103 do not exist here and code shared with the other output
// types cannot count on them. The Output group moves up to 8 and is 92 high, which with the bit
// depth row still ends at 100, as for AAC, so the buttons stay at 108.
const char kAlac[] = R"(WAVRO-DIALOG 1
caption ALAC Settings
font 9 ＭＳ Ｐゴシック
size 220 128
style 80c80080 0
control group 7104 7 8 206 92 0 Output
control static 7105 15 24 110 8 0 Channels:
control combo 7106 120 22 86 150 3 
control static 7107 15 42 110 8 0 Sampling rate:
control combo 7108 120 40 86 150 3 
control static 7109 15 60 110 8 0 Bit depth:
control combo 7110 120 58 86 100 3 
control static 7111 15 78 190 18 0 The file is an MP4 audio file (.m4a). A smaller bit depth is dithered.
control defbutton 1 106 108 50 14 0 OK
control button 2 160 108 50 14 0 Cancel
)";

// The same number as RT_DIALOG in Windows, although the data is the text form and not a binary
// Windows template.
constexpr unsigned kDialog = 5;
// The same number as RT_GROUP_ICON in Windows; the data is a single PNG picture, with no icon
// directory around it.
constexpr unsigned kIcon = 14;

// Lets the texts share the table's byte pointer type with the icons. Nothing is copied: the result
// points into the argument, which must therefore live as long as the table, as the constants above
// do.
const unsigned char* Bytes(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

}  // namespace

// The C linkage keeps the name unmangled, so that a program can look it up by name after loading
// the library, and the visibility attribute exports it even when the build hides symbols by
// default. The caller gets a pointer to the library's own data: it must not free it, nor use it
// after unloading the library.
extern "C" __attribute__((visibility("default"))) const WavroResource* WavroResourceTable() {
  // Each row gives type, number, data and size in bytes. For a template, sizeof works because the
  // constants are arrays; on a char pointer it would give the pointer's size. It counts the
  // closing NUL too, so a text of 300 bytes is entered as 301. No row count is returned, so the
  // row of zeros marks the end: add new rows before it, and give none of them type 0.
  static const WavroResource table[] = {
      {kDialog, 100, Bytes(kAbout), sizeof kAbout},
      {kDialog, 107, Bytes(kMp3), sizeof kMp3},
      {kDialog, 4004, Bytes(kVolume), sizeof kVolume},
      {kDialog, 6285, Bytes(kWma), sizeof kWma},
      {kDialog, 7001, Bytes(kFlac), sizeof kFlac},
      {kDialog, 7002, Bytes(kOpus), sizeof kOpus},
      {kDialog, 7003, Bytes(kAac), sizeof kAac},
      {kDialog, 7004, Bytes(kVorbis), sizeof kVorbis},
      {kDialog, 7005, Bytes(kAlac), sizeof kAlac},
      {kDialog, 7300, Bytes(kLoudness), sizeof kLoudness},
      {kIcon, 135, kIcon135, kIcon135Size},
      {kIcon, 137, kIcon137, kIcon137Size},
      {kIcon, 139, kIcon139, kIcon139Size},
      {kIcon, 140, kIcon140, kIcon140Size},
      {0, 0, nullptr, 0},
  };
  return table;
}
