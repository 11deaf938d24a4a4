#pragma once
// The key map lives in the core, where the panel reaches it too.
#include "core/keymap.h"
