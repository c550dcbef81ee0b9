#include "settings/settings_store.h"

#include <exception>
#include <string>

namespace wolist {

namespace {

constexpr const char* kScheduleHeading = "生產資料檔路徑";
constexpr const char* kDetailHeading = "工單明細檔路徑";

}  // namespace

void LoadSettings(State& state) {
  xl::ServerSlot& slot = state.AuxServer;
  bool opened = false;
  std::string open_error;
  // Starting the instance and opening the file are one step: any failure of
  // either creates the workbook anew, without a message.
  try {
    xl::Application& app = slot.Start(*state.factory);
    slot.workbook = &app.Open(state.SettingsPath);
    opened = true;
  } catch (const std::exception& e) {
    open_error = e.what();
  }
  if (!opened) {
    if (!slot.server) {
      // The instance never started, so the workbook cannot be created either.
      throw xl::ServerError("Cannot create the settings workbook '" + state.SettingsPath + "': " + open_error);
    }
    xl::Application& app = slot.app();
    slot.workbook = &app.Add();
    app.Cells(1, 1).SetText(kScheduleHeading);
    app.Cells(1, 2).SetText(kDetailHeading);
    app.SaveAs(*slot.workbook, state.SettingsPath);
  }

  xl::Application& app = slot.app();
  app.Activate(app.Worksheets(1));
  state.SchedulePath = app.Cells(2, 1).Text();
  state.DetailPath = app.Cells(2, 2).Text();
  // Nothing is written at this point.
  app.ActiveWorkbook().saved = true;
  app.Quit();
}

void SaveSettings(State& state) {
  xl::ServerSlot& slot = state.AuxServer;
  xl::Application& app = slot.Start(*state.factory);
  slot.workbook = &app.Open(state.SettingsPath);
  // Row 2 of the sheet that is active at opening.
  app.Cells(2, 1).SetText(state.SchedulePath);
  app.Cells(2, 2).SetText(state.DetailPath);
  xl::Worksheet& first = app.Worksheets(1);
  app.Activate(first);
  app.AllCells(first).Select();
  app.Selection().AutoFitColumns();
  app.Save(*slot.workbook);
  app.Quit();
}

}  // namespace wolist
