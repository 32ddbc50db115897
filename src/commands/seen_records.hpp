#pragma once
// Which runtime log records were printed, kept only while the service can still send them again.
//
// The rule: a record can come twice only (1) from the first fetch and then again from the stream,
// which starts a minute earlier, and (2) from a stream connection and then again from a reconnect.
// A reconnect asks to resume after the last event that carried an id, so the service sends again
// only events after that one. Hence we keep the ids of the first fetch (no more than that one answer,
// which was held in memory whole anyway) and the ids streamed since the last event with an id; when
// an event with an id has been printed, nothing streamed up to it can come again, and those ids are
// forgotten. Every record is checked against both sets, so none is printed twice; a record is
// skipped only when its id is in a set, that is when it was printed, so none is lost. A service that
// never sends event ids resumes from the stream's start, and then every streamed id is kept.
#include <string_view>

#include "base/text_set.hpp"

namespace brontavel {

class SeenRecords {
public:
    // A record of the first fetch; true when it is new.
    bool fetched(std::string_view id);
    // A record of a streamed event; true when it is new.
    bool streamed(std::string_view id);
    // An event with an id was handled: a reconnect resumes after it.
    void resumePoint() { sinceResume_.clear(); }

private:
    TextSet fetched_;
    TextSet sinceResume_;
};

}  // namespace brontavel
