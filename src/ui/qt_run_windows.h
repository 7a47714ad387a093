// The windows the run engine drives (run/run_windows.h), carried out on the Qt windows.
#pragma once

namespace kova3::ui {

void InstallQtRunWindows();
void UninstallQtRunWindows();

}  // namespace kova3::ui
