/*
 * Names zones and looks them up, turning the exception `locate_zone` throws for an unknown name
 * into an error result.
 */
#include "timeline/types/zone.hh"

#include <date/tz.h>

#include <exception>

namespace tidemarrow {

std::string Zone::name() const { return tz_ ? tz_->name() : std::string("UTC"); }

Result<Zone> find_zone(std::string_view name) {
  try {
    return Zone::from(date::locate_zone(name));
  } catch (const std::exception& e) {
    return make_error(e.what());
  }
}

}  // namespace tidemarrow
