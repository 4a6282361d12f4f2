#pragma once
// Numbers of the converter's own resources and of the controls its dialogs share with the code.

#include "platform/win/wintypes.h"

// ---- resources
// ------------------------------------------------------------------------------------
inline constexpr UINT IDR_MAINFRAME = 128;  // the application icon
inline constexpr UINT IDD_WAVRO_DIALOG = 102;
inline constexpr UINT IDD_AUDIO_DIALOG = 130;
inline constexpr UINT IDD_BAT_DIALOG = 133;
inline constexpr UINT IDR_MENU_JAPANESE = 140;
inline constexpr UINT IDR_MENU_ENGLISH = 141;
inline constexpr UINT IDR_ACCELERATOR = 108;

// ---- main dialog (102) --------------------------------------------------------------------------
inline constexpr int IDC_INPUT_GROUP = 1236;
inline constexpr int IDC_INPUT_PATH = 1200;
inline constexpr int IDC_INPUT_BROWSE = 1201;
inline constexpr int IDC_OUTPUT_GROUP = 1237;
inline constexpr int IDC_OUTPUT_PATH = 1204;
inline constexpr int IDC_OUTPUT_BROWSE = 1205;
inline constexpr int IDC_PROGRESS_GROUP = 1235;
inline constexpr int IDC_STATUS = 1207;
inline constexpr int IDC_PROGRESS_BAR = 1208;
inline constexpr int IDC_SETTING = 1211;
inline constexpr int IDC_OUTPUT_TYPE = 1203;
inline constexpr int IDC_STOP_BUTTON = 1206;
inline constexpr int IDC_CONVERSION_BUTTON = 1209;
// Menu command of the batch dialog.
inline constexpr UINT ID_BATCH = 32771;

// ---- batch dialog (133); 1235, 1206 and 1207 as in the main dialog ----------------------------
inline constexpr int IDC_BAT_TEXT = 1220;
inline constexpr int IDC_BAT_FOLDER = 1216;
inline constexpr int IDC_BAT_BROWSE = 1217;
inline constexpr int IDC_BAT_PROGRESS = 1219;
inline constexpr int IDC_BAT_START = 1215;

// ---- settings hub (130) -------------------------------------------------------------------------
inline constexpr int IDC_GOGO_GROUP = 1227;
inline constexpr int IDC_GOGO_SETTING = 1225;
inline constexpr int IDC_WMA_GROUP = 1228;
inline constexpr int IDC_WMA_SETTING = 1226;
inline constexpr int IDC_VOLUME_GROUP = 1230;
inline constexpr int IDC_VOLUME_SETTING = 1229;
// Beside the volume: loudness normalisation, a dialog of the resource library.
inline constexpr int IDC_LOUDNESS_SETTING = 1270;

// Registers the templates, menus, keyboard table and icon above with the framework; idempotent.
void RegisterWavroResources();
