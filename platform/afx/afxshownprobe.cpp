/*
 * Reports the first painted top-level window by writing one byte to an inherited descriptor. The
 * installer reads the descriptor's number from the environment and hangs an event filter on the
 * application, which closes the descriptor and removes itself after that one report.
 */
#include "platform/afx/afxshownprobe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace afx {

namespace {

class ShownProbe : public QObject {
 public:
  explicit ShownProbe(int fd) : QObject(qApp), m_fd(fd) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_fd >= 0 && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      const Qt::WindowType type = widget != nullptr ? widget->windowType() : Qt::Widget;
      // Tool tips and popups are windows too, but do not count as the program's first window.
      if (widget != nullptr && widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_fd, &byte, 1);
        ::close(m_fd);
        m_fd = -1;
        qApp->removeEventFilter(this);
      }
    }
    // The event is passed on in every case, so painting is not disturbed.
    return false;
  }

 private:
  int m_fd;
};

}  // namespace

void InstallShownProbe() {
  const char* value = std::getenv("WAVRO_SHOWN_FD");
  if (value == nullptr || value[0] == '\0' || qApp == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  // Text after the number, as in "5x", is refused.
  if (*end != '\0' || fd < 0) return;
  // Not handed on to programs this one starts.
  ::unsetenv("WAVRO_SHOWN_FD");
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  qApp->installEventFilter(new ShownProbe(static_cast<int>(fd)));
}

}  // namespace afx
