// On/off settings read from the environment by the programs' platform
// layers (a headless run, a virtual clock). A value is on as "1", "yes",
// "true" or "on" and off as "0", "no", "false" or "off", in any case; unset
// or empty keeps the default. Any other value is said in one line on
// standard error and keeps the default, so a typo never quietly switches a
// setting the other way. Relies on the C library only.
#pragma once

enum class OnOffValue { kUnset, kOn, kOff, kUnusable };

// What the text of a setting says (null: unset).
OnOffValue ParseOnOff(const char* text);

// The setting named: on or off as its value says, else the default. An
// unusable value is reported as "<who>: <name>=<value>: ...".
bool OnOffSetting(const char* who, const char* name, bool byDefault);
