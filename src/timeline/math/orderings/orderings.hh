#pragma once
// The orderings and list steps of the engine, in one include: sorts of slots
// and of plain values, partitions, span builders, in-place collects and the
// day-part names of Offline slots.

#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_partitions.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"
