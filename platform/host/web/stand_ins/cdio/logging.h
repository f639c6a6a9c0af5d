#pragma once
// The library's message hook, for the web build's image reader, which has
// no messages of its own to report.
typedef int cdio_log_level_t;
typedef void (*cdio_log_handler_t)(cdio_log_level_t level, const char* message);

inline cdio_log_handler_t cdio_log_set_handler(cdio_log_handler_t handler) { return handler; }
