/*
 * Sets the date texts, start folder and stored paths in that order, with a variant that hands a
 * failure back so the caller keeps the fields already set.
 */
#include "settings/start_up.h"

#include "program/system.h"
#include "settings/settings_store.h"

namespace wolist {

void StartUp(State& state, StartFields& fields) {
  fields.start_date = TodayText(state.regional());
  fields.end_date = TodayText(state.regional());
  SetStartDir(state, CurrentDirectory());
  LoadSettings(state);
}

std::exception_ptr StartUpCatching(State& state, StartFields& fields) {
  try {
    StartUp(state, fields);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace wolist
