#include "platform/afx/afxresource.h"

#include <map>

namespace afx {
namespace {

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
void RegisterIcon(UINT id, const QImage& image) {
  Table<QImage>()[id] = image;
}
void RegisterDialog(UINT id, DialogTemplate dialog) {
  Table<DialogTemplate>()[id] = std::move(dialog);
}

const std::string* FindString(UINT id) {
  return Find<std::string>(id);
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
