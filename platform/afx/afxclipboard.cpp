/*
 * Carries text between the platform's clipboard calls and Qt's clipboard. A handle is a pointer to
 * a GlobalBlock, a byte vector on the heap. Setting, reading and emptying work only between
 * OpenClipboard and CloseClipboard, which g_open tracks for this process alone, not for the
 * desktop.
 */
#include "platform/afx/afxclipboard.h"

#include <cstring>
#include <memory>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace {

struct GlobalBlock {
  std::vector<char> bytes;
};

bool g_open = false;
// The next successful read replaces this block and so ends the earlier handle. Callers must not
// pass it to GlobalFree.
std::unique_ptr<GlobalBlock> g_lastRead;  // the block GetClipboardData handed out

QClipboard* Clipboard() {
  return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto* block = new (std::nothrow) GlobalBlock;
  if (block == nullptr) return nullptr;
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  (void)flags;  // the block never moves here; zero-filled either way
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  auto* b = static_cast<GlobalBlock*>(block);
  // A block of zero bytes has a valid handle but nothing to point at.
  return b->bytes.empty() ? nullptr : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  (void)block;
  return FALSE;  // no lock count left, as the platform answers for the last unlock
}

std::size_t GlobalSize(HGLOBAL block) {
  return block == nullptr ? 0 : static_cast<GlobalBlock*>(block)->bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL block) {
  delete static_cast<GlobalBlock*>(block);
  return nullptr;
}

BOOL OpenClipboard(HWND /*owner*/) {
  if (g_open || Clipboard() == nullptr) return FALSE;
  g_open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!g_open) return FALSE;
  g_open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!g_open) return FALSE;
  // No null check: g_open is set only after a clipboard was found.
  Clipboard()->clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!g_open || format != CF_TEXT || data == nullptr) return nullptr;
  // Ownership passes here. A call refused above leaves the block with the caller; from here on it
  // is freed on return.
  std::unique_ptr<GlobalBlock> block(static_cast<GlobalBlock*>(data));
  const auto& bytes = block->bytes;
  // The text ends at the first NUL, or at the block's end if there is none.
  const std::size_t length = ::strnlen(bytes.data(), bytes.size());
  Clipboard()->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(length)));
  return data;  // the handle stays the caller's token; the bytes now live in the clipboard
}

HANDLE GetClipboardData(UINT format) {
  if (!g_open || format != CF_TEXT) return nullptr;
  const QString text = Clipboard()->text();
  if (text.isNull()) return nullptr;
  const QByteArray utf8 = text.toUtf8();
  g_lastRead = std::make_unique<GlobalBlock>();
  g_lastRead->bytes.assign(utf8.constData(), utf8.constData() + utf8.size());
  // The NUL counts in GlobalSize: "abc" gives 4.
  g_lastRead->bytes.push_back('\0');
  return g_lastRead.get();
}

BOOL IsClipboardFormatAvailable(UINT format) {
  QClipboard* c = Clipboard();
  return format == CF_TEXT && c != nullptr && !c->text().isEmpty();
}
