#pragma once

// How a conversion into its output ended, as the output-path step is told once the encoder has
// closed the file: run to the end of its input, stopped by the user, or failed (a cancelled
// settings dialog or chooser included).
enum class OutputEnd { Complete, Stopped, Failed };
