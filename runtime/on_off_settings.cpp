/*
 * Turns environment variables into on/off switches. ParseOnOff sorts a text, ignoring case, into
 * on, off, unset (null or empty) or unusable. OnOffSetting maps that to a bool, and warns on
 * standard error, prefixed with the caller's name, when the text is unusable.
 */
#include "on_off_settings.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

OnOffValue ParseOnOff(const char* text) {
  if (!text || !*text) return OnOffValue::kUnset;
  for (const char* on : {"1", "yes", "true", "on"})
    if (strcasecmp(text, on) == 0) return OnOffValue::kOn;
  for (const char* off : {"0", "no", "false", "off"})
    if (strcasecmp(text, off) == 0) return OnOffValue::kOff;
  return OnOffValue::kUnusable;
}

bool OnOffSetting(const char* who, const char* name, bool byDefault) {
  const char* text = std::getenv(name);
  switch (ParseOnOff(text)) {
    case OnOffValue::kOn:
      return true;
    case OnOffValue::kOff:
      return false;
    case OnOffValue::kUnusable:
      std::fprintf(stderr, "%s: %s=%s: not on or off (1, yes, true, on or 0, no, false, off); taken as %s\n", who,
                   name, text, byDefault ? "on" : "off");
      return byDefault;
    // An unset variable takes the default without a warning.
    case OnOffValue::kUnset:
      break;
  }
  return byDefault;
}
