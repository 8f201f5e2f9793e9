#pragma once

#include <span>
#include <string_view>

namespace Quon::Plenthor::Platform::Config {

// The JSON type of a configuration value.
enum class KeyType {
  Text,        // a string
  Integer,     // a whole number
  Boolean,     // true or false
  Path,        // a string naming a file or folder; relative to the file's folder
  TextList,    // an array of strings
  Object,      // an object (its members are the reader's to check)
  ObjectList,  // an array of objects
  Any,         // any JSON value (the reader decides what it means)
};

// One known configuration key.
struct KeyDefinition {
  std::string_view Name;
  KeyType Type;
  // The value used when the file does not set the key, as JSON text
  // ("\"../var\"", "86400", "[]"); empty: no default, the key is missing.
  std::string_view Default;
  // True when a changed value takes effect only after a restart.
  bool RestartOnly;
};

// Every key the configuration file may hold (known_keys.cpp: one row per
// key; whoever adds a setting adds its row there).
std::span<const KeyDefinition> KnownKeys();

// The row of `name` (exact), or nullptr.
const KeyDefinition* FindKnownKey(std::string_view name);

}  // namespace Quon::Plenthor::Platform::Config
