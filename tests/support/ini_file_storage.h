#pragma once

#include "platform/platform.h"

#include <memory>

// The settings as INI files in the config home, the form the tests write by hand and read back.
// On Linux that is the program's own store; on Windows, where the program keeps its settings in
// the registry, a plain store of the tests' own over the same text form.
std::unique_ptr<platform::SettingsStorage> iniFileStorage();
