#pragma once

// Makes the match record of a recorded match, as the coach would have written it with
// --match_record: the recording's server datagrams go through the coach's own dispatch and
// world model offline, and the recorded coach's substitutions and freeform messages through
// its own requests. The replay tool's "match-record" mode runs it, so that any recording gives
// a page.

#include <string>

namespace vesk {

// False with error when the recording cannot be read or the record cannot be written.
bool writeRecordOfRecording(const std::string& recording, const std::string& record_path,
                            std::string& error);

}  // namespace vesk
