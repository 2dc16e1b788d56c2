// Numbered lines to the system log (facility LOG_LOCAL2, level LOG_DEBUG).
#pragma once

#include <cstdarg>

void sysSyslog_init();
void sysSyslog_exit();
// Formats the message (at most 255 characters) into the line "[% 8d] %s" and sends it as
// text, never as a format.
void sysSyslog_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the lines go. The default is the system log; tests put a recorder here so that nothing
// reaches this machine's log.
struct SyslogBackend {
  void (*open)(const char* ident, int option, int facility);
  void (*write)(int priority, const char* line);
  void (*close)();
};
// Null restores the system log.
void sysSyslog_setBackend(const SyslogBackend* backend);
