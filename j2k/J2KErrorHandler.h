#pragma once
// The message sink of the JPEG 2000 reader.
//
// OpenJPEG reports errors and warnings through callbacks of each codec, not through a
// process-wide sink, so every codec owns its sink (J2KCodecMessages) and no open can replace or
// share another's. The sink collects the codec's text: errors as "E" followed by every error
// line received, warnings as "W" followed by the warning lines (warnings never fail a read).
// When a codec call fails, the failure is raised after the call has returned (nothing is thrown
// through the codec's C frames): status 50905 "JP2: internal error (%s)" is recorded with the
// error text as its value, so getLastStatusString gives "JP2: internal error (E...) [50905]".

#include "j2k/J2KCodecMessages.h"

using J2KErrorHandler = J2KCodecMessages;
