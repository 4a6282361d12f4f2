#include "platform/afx/afxresource.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/afx/afxresmodule.h"
#include "platform/afx/afxtoolbarresource.h"

namespace afx {
namespace {

// Each T gets its own map, built at first use. Map nodes do not move, so a pointer from Find stays
// valid while other numbers are added; registering the same number again assigns over the object
// it points to.
template <typename T>
std::map<UINT, T>& Table() {
  static std::map<UINT, T> table;
  return table;
}

template <typename T>
const T* Find(UINT id) {
  const auto& table = Table<T>();
  const auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

void RegisterString(UINT id, const std::string& text) {
  Table<std::string>()[id] = text;
}
void RegisterMenu(UINT id, std::vector<MenuItem> menu) {
  Table<std::vector<MenuItem>>()[id] = std::move(menu);
}
void RegisterAccelerators(UINT id, std::vector<Accelerator> table) {
  Table<std::vector<Accelerator>>()[id] = std::move(table);
}
void RegisterToolBar(UINT id, ToolBarResource toolbar) {
  Table<ToolBarResource>()[id] = std::move(toolbar);
}
// Declared ahead because the definitions need the mutex and the maps further down.
void RegisterIcon(UINT id, const QImage& image);
void RegisterDialogText(UINT id, const DialogTemplate& dialog);
void RegisterDialog(UINT id, DialogTemplate dialog) {
  // Has to come before the next line, which moves the template away.
  RegisterDialogText(id, dialog);
  Table<DialogTemplate>()[id] = std::move(dialog);
}

const std::string* FindString(UINT id) {
  // The program's own table goes first, so it can replace a framework string by registering the
  // same number.
  if (const std::string* own = Find<std::string>(id)) return own;
  // The framework's own strings, for a program whose table does not replace them.
  static const std::map<UINT, std::string> framework = {
      {AFX_IDP_PARSE_INT, "整数を入力してください。"},
  };
  const auto it = framework.find(id);
  return it == framework.end() ? nullptr : &it->second;
}
const std::vector<MenuItem>* FindMenu(UINT id) {
  return Find<std::vector<MenuItem>>(id);
}
const std::vector<Accelerator>* FindAccelerators(UINT id) {
  return Find<std::vector<Accelerator>>(id);
}
const ToolBarResource* FindToolBar(UINT id) {
  return Find<ToolBarResource>(id);
}
const QImage* FindIcon(UINT id) {
  return Find<QImage>(id);
}
const DialogTemplate* FindDialog(UINT id) {
  return Find<DialogTemplate>(id);
}

std::string LoadString(UINT id) {
  const std::string* s = FindString(id);
  return s ? *s : std::string();
}

// Skips n line breaks, then takes the text up to the next one. For "a\nb\nc" and n = 1, start
// becomes 2, the next break is at 3, and substr(2, 1) gives "b". In the last part find returns
// npos, and substr cuts the oversized count at the end of the string.
std::string LoadStringPart(UINT id, int n) {
  const std::string s = LoadString(id);
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) return {};
    start = nl + 1;
  }
  return s.substr(start, s.find('\n', start) - start);
}

}  // namespace afx

// ---- resources by module ------------------------------------------------------------------------

struct IconObject {
  // An HICON points at this object, so replacing the image changes what holders of the handle see.
  QImage image;
};

// The record does not own data: it points into the registered dialog text or into the library's
// own table, so the library must stay loaded while the record is used.
struct ResourceRecord {
  UINT type;
  UINT id;
  const void* data;
  DWORD size;
};

namespace afx {
namespace {

// Not recursive: a function holding it must not call another one here that locks it.
std::mutex g_resourceMutex;

// The program's own templates in their text form, made when they are registered.
std::map<UINT, std::string>& OwnDialogTexts() {
  static std::map<UINT, std::string> texts;
  return texts;
}

// Records handed out stay valid for the whole run; they are made once per module and number.
std::map<std::tuple<HMODULE, UINT, UINT>, std::unique_ptr<ResourceRecord>>& Records() {
  static std::map<std::tuple<HMODULE, UINT, UINT>, std::unique_ptr<ResourceRecord>> records;
  return records;
}

std::map<std::pair<HMODULE, UINT>, std::unique_ptr<IconObject>>& Icons() {
  static std::map<std::pair<HMODULE, UINT>, std::unique_ptr<IconObject>> icons;
  return icons;
}

// Held by pointer so that the handles stay valid when the vector grows.
std::vector<std::unique_ptr<IconObject>>& MadeIcons() {
  static std::vector<std::unique_ptr<IconObject>> icons;
  return icons;
}

// MAKEINTRESOURCE puts the number into the pointer itself, so such a value must never be read as a
// string. Null counts as number 0.
bool IsNumber(LPCSTR p) {
  return reinterpret_cast<std::uintptr_t>(p) <= 0xFFFF;
}
UINT NumberOf(LPCSTR p) {
  return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(p));
}

// Walks the library's table up to the entry of type 0. A library that does not export the
// function, or returns no table, simply has no such resource.
const WavroResource* LibraryEntry(HMODULE module, UINT type, UINT id) {
  auto proc = reinterpret_cast<WavroResourceTableProc>(GetProcAddress(module, kResourceTableEntry));
  if (proc == nullptr) return nullptr;
  for (const WavroResource* r = proc(); r != nullptr && r->type != 0; ++r)
    if (r->type == type && r->id == id) return r;
  return nullptr;
}

}  // namespace

void RegisterDialogText(UINT id, const DialogTemplate& dialog) {
  std::lock_guard lock(g_resourceMutex);
  OwnDialogTexts()[id] = Serialize(dialog);
  // A record made earlier points into the old text, so it is dropped and the next FindResourceA
  // builds one from the new text.
  Records().erase({nullptr, kRtDialog, id});
}

void RegisterIcon(UINT id, const QImage& image) {
  Table<QImage>()[id] = image;
  std::lock_guard lock(g_resourceMutex);
  // A handle already given out shows the new picture.
  if (const auto it = Icons().find({nullptr, id}); it != Icons().end()) it->second->image = image;
}

QImage IconImage(HICON icon) {
  return icon != nullptr ? icon->image : QImage();
}

// Makes a new handle on every call, even for the same image. It has no number, so LoadIconA does
// not find it.
HICON MakeIcon(const QImage& image) {
  std::lock_guard lock(g_resourceMutex);
  MadeIcons().push_back(std::make_unique<IconObject>(IconObject{image}));
  return MadeIcons().back().get();
}

}  // namespace afx

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!afx::IsNumber(name) || !afx::IsNumber(type)) return nullptr;
  const UINT id = afx::NumberOf(name);
  const UINT kind = afx::NumberOf(type);
  std::lock_guard lock(afx::g_resourceMutex);
  // Creates an empty slot when there is none. An empty slot means not made yet, so a dialog
  // registered after a failed search is still found.
  auto& slot = afx::Records()[{module, kind, id}];
  if (slot) return slot.get();
  if (module == nullptr) {
    if (kind != kRtDialog) return nullptr;
    const auto it = afx::OwnDialogTexts().find(id);
    if (it == afx::OwnDialogTexts().end()) return nullptr;
    // The extra byte counts the closing NUL, so a text of 10 bytes is reported as 11.
    slot = std::make_unique<ResourceRecord>(
        ResourceRecord{kind, id, it->second.c_str(), static_cast<DWORD>(it->second.size() + 1)});
    return slot.get();
  }
  const WavroResource* entry = afx::LibraryEntry(module, kind, id);
  if (entry == nullptr || entry->data == nullptr) {
    // This destroys the slot that the reference names, so slot must not be used after it.
    afx::Records().erase({module, kind, id});
    return nullptr;
  }
  slot = std::make_unique<ResourceRecord>(
      ResourceRecord{kind, id, entry->data, static_cast<DWORD>(entry->size)});
  return slot.get();
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return resource != nullptr ? resource->data : nullptr;
}

const void* LockResource(HGLOBAL data) {
  return data;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource != nullptr ? resource->size : 0;
}

// Returns the same handle for the same module and number. The first lock ends with its block
// because FindResourceA takes the mutex itself and would otherwise deadlock.
HICON LoadIconA(HMODULE module, LPCSTR name) {
  if (!afx::IsNumber(name)) return nullptr;
  const UINT id = afx::NumberOf(name);
  {
    std::lock_guard lock(afx::g_resourceMutex);
    const auto it = afx::Icons().find({module, id});
    if (it != afx::Icons().end()) return it->second.get();
  }
  QImage image;
  if (module == nullptr) {
    if (const QImage* own = afx::FindIcon(id)) image = *own;
  } else if (HRSRC r = FindResourceA(module, MAKEINTRESOURCE(id), RT_GROUP_ICON)) {
    image.loadFromData(static_cast<const uchar*>(r->data), static_cast<int>(r->size), "PNG");
  }
  // Covers both a missing resource and data that does not decode as PNG. Nothing is stored, so the
  // next call tries again.
  if (image.isNull()) return nullptr;
  std::lock_guard lock(afx::g_resourceMutex);
  auto& slot = afx::Icons()[{module, id}];
  // Another thread may have made the icon while the mutex was free; its object is kept, so both
  // callers get one handle.
  if (!slot) slot = std::make_unique<IconObject>(IconObject{image});
  return slot.get();
}
