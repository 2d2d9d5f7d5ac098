#pragma once
// Makes the option panels' own controls (CSkinButton, CPanelEdit) known to the
// dialog layouts. Safe to call more than once.
void RegisterPanelControls();
