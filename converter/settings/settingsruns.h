#pragma once
// The settings dialogs as the converter runs them: on a record, with a parent window.

#include "converter/control/outputtype.h"

class CAudioInfo;
class CFormatSettings;
class CNormalizeSetting;
class CWnd;

// The MP3 settings (template 107 of the resource library) on settings: 0 after OK with settings
// updated, -2 after Cancel or when the dialog cannot be shown (settings unchanged).
int RunMp3Settings(CAudioInfo& settings, CWnd* parent);
// The WMA settings (template 6285 of the resource library), with the same results.
int RunWmaSettings(CAudioInfo& settings, CWnd* parent);
// The settings of a newer output type (templates 7001 to 7005 of the resource library), with
// the same results; -2 for a type that has none.
int RunFormatSettings(OutputType type, CFormatSettings& settings, CWnd* parent);
// The volume dialog (template 4004 of the resource library): the value typed when the dialog was
// ended by OK or its close box, else volume.
int RunVolume(int volume, CWnd* parent);
// Loudness normalisation (template 7300 of the resource library) on setting: 0 after OK with
// setting updated, -2 after Cancel or when the dialog cannot be shown.
int RunLoudnessSettings(CNormalizeSetting& setting, CWnd* parent);
