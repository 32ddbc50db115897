#include "commands/seen_records.hpp"

namespace brontavel {

bool SeenRecords::fetched(std::string_view id) { return fetched_.insert(id); }

bool SeenRecords::streamed(std::string_view id) { return !fetched_.contains(id) && sinceResume_.insert(id); }

}  // namespace brontavel
