#pragma once
// WinSparkle's calls as the updater uses them, over the feed of appcast.h. After
// win_sparkle_init one worker thread runs checks and downloads in turn (and the automatic checks
// when they are on); every callback comes from that thread, and none after win_sparkle_cleanup.
//
// A check reads the feed, picks the newest update above the running program's version (the
// ProductVersion of its version resource) and offers it to the update-found callback. A
// download is kept only when its length matches the feed and its Ed25519 signature matches the
// public key; only then is it reported finished. Installing checks the downloaded file again,
// writes the checked bytes to a new private copy and starts that copy directly (no shell).

#include <cstdint>

struct win_sparkle_update_info_t {
  const char* version;          // null when the feed gave none
  int critical;                 // 1 for a critical update
  const char* minimum_version;  // null when absent
};

using win_sparkle_shutdown_request_callback_t = void (*)();
using win_sparkle_can_shutdown_callback_t = int (*)();
using win_sparkle_update_found_with_info_callback_t = int (*)(const win_sparkle_update_info_t* info);
using win_sparkle_download_progress_callback_t = int (*)(uint64_t done, uint64_t total);
using win_sparkle_download_finished_callback_t = int (*)();
using win_sparkle_error_with_message_callback_t = int (*)(const char* message);
using win_sparkle_error_callback_t = void (*)();
using win_sparkle_no_update_found_callback_t = int (*)();
using win_sparkle_did_not_find_update_callback_t = void (*)();

// Base64 of the 32-byte Ed25519 key; 1 when it decodes, 0 otherwise (downloads then fail).
int win_sparkle_set_eddsa_public_key(const char* base64);
void win_sparkle_set_appcast_url(const char* url);
void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback);
void win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback);
void win_sparkle_set_update_found_with_info_callback(win_sparkle_update_found_with_info_callback_t callback);
void win_sparkle_set_download_progress_callback(win_sparkle_download_progress_callback_t callback);
void win_sparkle_set_download_finished_callback(win_sparkle_download_finished_callback_t callback);
void win_sparkle_set_error_with_message_callback(win_sparkle_error_with_message_callback_t callback);
void win_sparkle_set_error_callback(win_sparkle_error_callback_t callback);
void win_sparkle_set_no_update_found_callback(win_sparkle_no_update_found_callback_t callback);
void win_sparkle_set_did_not_find_update_callback(win_sparkle_did_not_find_update_callback_t callback);
void win_sparkle_set_automatic_check_for_updates(int enabled);
void win_sparkle_set_update_check_interval(int seconds);

void win_sparkle_init();
// Queues a check; ignored before win_sparkle_init.
void win_sparkle_check_update_without_ui();
// The text of a field of the update last found, or null; valid until the next update is found.
const char* win_sparkle_get_found_update_custom_field(const char* name);
// Queues the download of the update last found.
void win_sparkle_download_update();
// The verified download, or null; valid until win_sparkle_cleanup.
const char* win_sparkle_get_downloaded_update_path();
// 1 when the installer was started; 0 nothing downloaded, -1 the file no longer passes the
// check, -2 the private copy could not be written, -3 the process could not be started.
int win_sparkle_install_update();
// Stops the worker (cancelling what it does) and forgets the settings and callbacks.
void win_sparkle_cleanup();
