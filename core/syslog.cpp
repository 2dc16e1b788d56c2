// Numbered lines to the system log.
#include "core/syslog.h"

#include <syslog.h>

#include <cstdio>

namespace {

void SystemOpen(const char* ident, int option, int facility) { openlog(ident, option, facility); }
void SystemWrite(int priority, const char* line) { syslog(priority, "%s", line); }
void SystemClose() { closelog(); }

const SyslogBackend kSystemLog = {SystemOpen, SystemWrite, SystemClose};
const SyslogBackend* s_backend = &kSystemLog;

int s_line_counter = 0;

}  // namespace

// Keeps the pointer, not a copy, so the backend must outlive its use; the old one is not closed,
// nor the new one opened.
void sysSyslog_setBackend(const SyslogBackend* backend) {
  s_backend = backend ? backend : &kSystemLog;
}

void sysSyslog_init() {
  s_line_counter = 0;
  // LOG_NDELAY connects at once instead of at the first line.
  s_backend->open("racer", LOG_NDELAY, LOG_LOCAL2);
}

void sysSyslog_exit() { s_backend->close(); }

void sysSyslog_printf(const char* format, ...) {
  char message[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  // The prefix takes 11 characters while the counter has at most 7 digits, leaving 244 for the
  // message.
  char line[256];
  // A long message is cut so that the whole line keeps to 255 characters.
  if (std::snprintf(line, sizeof line, "[% 8d] %s", s_line_counter, message) < 0) line[0] = '\0';
  ++s_line_counter;
  s_backend->write(LOG_LOCAL2 | LOG_DEBUG, line);
}
