// Open-file filters as the tools write them, turned into the form Qt's file dialogs take.
#pragma once
#include <string>
#include <string_view>

// An open-file filter of the form "Text (*.txt,*.ini)|*.txt;*.ini|...|" in Qt's form:
// "Text (*.txt *.ini);;...", each description's own pattern list replaced by the real patterns.
std::string QtFileFilter(std::string_view filter);
