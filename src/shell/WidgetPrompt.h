#pragma once

#include "shell/Prompt.h"

namespace lumaro {

// The program's Prompt: message boxes, input boxes and file dialogs in Portuguese.
class WidgetPrompt : public Prompt
{
public:
    Answer show(const Request& request) override;
};

} // namespace lumaro
