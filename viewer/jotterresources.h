#pragma once

// Puts the viewer's resources (strings, menu, keyboard table, toolbar, icons, about box) in place.
void RegisterJotterResources();
