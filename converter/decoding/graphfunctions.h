#pragma once
// Small steps for building a decoding graph.

#include "platform/dshow/dshow.h"

// Creates the filter of the class and adds it to the graph under the name; *ppF receives it with
// its one reference.
HRESULT AddFilterByClassId(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR wszName,
                           IBaseFilter** ppF);
// The first pin of the direction that is not connected yet, with a reference; E_FAIL when none.
HRESULT FindUnconnectedPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, IPin** ppPin);
// Connects the output pin to the first free input pin of the filter; the graph inserts the
// filters needed between them.
HRESULT ConnectPinToFilter(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pDest);
// Connects the first free output pin of pSrc to the first free input pin of pDest.
HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pSrc, IBaseFilter* pDest);
// The n-th pin (from 0) of the direction, with a reference; E_FAIL when there is none.
HRESULT FindNthPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, int n, IPin** ppPin);
// The n-th output pin with a reference, or null.
IPin* FindOutputPin(IBaseFilter* pFilter, int n);
