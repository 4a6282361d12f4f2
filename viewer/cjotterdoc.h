#pragma once
// The viewer's document: named and saved by the framework, but it holds and stores nothing.

#include "platform/afx/afxframe.h"

class CJotterDoc : public CDocument {
 public:
  BOOL OnNewDocument() override;
  void Serialize(CArchive& ar) override;
};
