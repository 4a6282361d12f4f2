#pragma once
// What a resource library exports: one function, named kResourceTableEntry, that returns its
// table of resources, ended by an entry of type 0. Plain C types only, so a library that holds
// nothing but data needs no other part of the program to build it.

#ifdef __cplusplus
extern "C" {
#endif

struct WavroResource {
  unsigned type;  // RT_DIALOG (5): a dialog template in the template text form; RT_GROUP_ICON (14):
                  // a PNG picture
  unsigned id;
  const unsigned char* data;
  unsigned long size;
};

typedef const struct WavroResource* (*WavroResourceTableProc)(void);

#ifdef __cplusplus
}
inline constexpr const char* kResourceTableEntry = "WavroResourceTable";
#endif
