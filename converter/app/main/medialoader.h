#pragma once
// The window program's loading of its media library (see medialoader.cpp).

#include <functional>
#include <string>

// Called on the program's thread once the media library's load has ended: with an empty text
// when it loaded, else why it did not.
void SetMediaLibraryLoadedHandler(std::function<void(const std::string& failure)> handler);
