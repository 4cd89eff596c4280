// Dates of header values against the machine's time zone: numeric zone texts, the VT_DATE
// form of a parsed date, and the zone text a new date is given.
#pragma once

#include <string>

#include "platform/Types.h"

class CHeaderValue;

// "+HHMM", "-HHMM" or "HHMM" as signed minutes east of UTC; false for any other text.
bool ParseNumericZone(const std::string& zone, LONG* minutes);
// "+HHMM" / "-HHMM" for an offset in minutes; 0 gives "+0000".
std::string FormatZone(LONG minutes);
// The local date of a DateTime value: a numeric zone moves the time into the machine's local
// time at that instant; any other zone leaves the fields as they are. False when the fields
// are not a date.
bool DateTimeFieldsToLocalDate(const CHeaderValue& value, double* out);
// The machine's zone text in force at a local time.
std::string MachineZoneTextAtLocal(const SYSTEMTIME& local);
// A local time moved into a numeric zone (same instant); other zones leave it unchanged.
void LocalTimeIntoZone(const SYSTEMTIME& local, const std::string& zone, SYSTEMTIME* out);
