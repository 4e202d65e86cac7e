#pragma once
// The part of sentry-native's interface that the program uses, kept in a local database below
// the configured path: "events/<uuid>.json" for every captured event (with a copy of its
// minidump), nothing uploaded. After sentry_init a crash of the process (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) is recorded by an async-signal-safe handler as "reports/<uuid>.dmp" below the
// database. Child processes that do not start the library record their crashes the same way below
// the folder named by BREAKPAD_DUMP_LOCATION (crashreport_install_from_environment).

#include <cstdint>
#include <string>

struct sentry_options_s;
using sentry_options_t = sentry_options_s;

struct sentry_value_t {
  void* node = nullptr;  // owned value; null for the null value
};

struct sentry_uuid_t {
  unsigned char bytes[16];
};

sentry_options_t* sentry_options_new();
void sentry_options_free(sentry_options_t* options);
void sentry_options_set_dsn(sentry_options_t* options, const char* dsn);
void sentry_options_set_release(sentry_options_t* options, const char* release);
void sentry_options_set_database_path(sentry_options_t* options, const char* path);
void sentry_options_set_debug(sentry_options_t* options, int debug);
void sentry_options_set_crashpad_wait_for_upload(sentry_options_t* options, int wait);

// Takes the options (freed here on failure and in sentry_close). 0 on success.
int sentry_init(sentry_options_t* options);
int sentry_close();

sentry_value_t sentry_value_new_null();
sentry_value_t sentry_value_new_object();
sentry_value_t sentry_value_new_string(const char* text);
sentry_value_t sentry_value_new_int32(int32_t value);
// Takes ownership of `value`.
int sentry_value_set_by_key(sentry_value_t object, const char* key, sentry_value_t value);
void sentry_value_decref(sentry_value_t value);

// Take ownership of the value.
void sentry_set_user(sentry_value_t user);
void sentry_set_context(const char* name, sentry_value_t value);

sentry_uuid_t sentry_capture_minidump(const char* path);
sentry_uuid_t sentry_uuid_nil();
// 36 characters and the terminating zero.
void sentry_uuid_as_string(const sentry_uuid_t* uuid, char out[37]);

// Records crashes of this process as "<dir>/reports/<uuid>.dmp". False when the folder cannot
// be made.
bool crashreport_install_handler(const char* dir);
// The same below BREAKPAD_DUMP_LOCATION when it is set.
bool crashreport_install_from_environment();
// The user and contexts that the next event carries, as JSON text.
std::string crashreport_scope_json();
// The settings the library was started with, as JSON text ("{}" before sentry_init).
std::string crashreport_options_json();
