/*
 * Leaves new documents to the framework; serializing reads and writes nothing.
 */
#include "viewer/cjotterdoc.h"

BOOL CJotterDoc::OnNewDocument() {
  return CDocument::OnNewDocument();
}

void CJotterDoc::Serialize(CArchive&) {}
