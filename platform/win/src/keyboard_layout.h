#pragma once

// Keyboard layouts as far as programs ask about them: the active layout (named by the input
// method stand-in's layout name, imm.h) and which key types a character on it.

#include "platform/win/src/win_types.h"

using HKL = void*;

// The active layout: its language identifier in both the low and the high word (0x04070407
// for German). The thread is not looked at; every thread shares the layout.
HKL GetKeyboardLayout(DWORD threadId);
// The virtual key in the low byte and the shift state in the high byte (1 Shift, 2 Ctrl, 4 Alt;
// AltGr is Ctrl and Alt) that type `character` on `layout`; -1 when no key does. US English
// (0x0409) and German (0x0407) are known; other layouts answer as US English.
SHORT VkKeyScanEx(char16_t character, HKL layout);
