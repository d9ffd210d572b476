// The widget factory: turns a node's Kind into a widget of its class under
// a parent view.
#pragma once

#include "setup/setup_node.h"

class CView;

// A new widget of Node's Kind under Parent, its creation reference dropped
// (the view tree keeps the other): a CControl, or for Kind 1007 a plain
// view without parent of the screen's size (the caller's reference).
// Null for a Kind without class, a missing parent or without memory.
VOID* SetupNodeCreateWidget(SETUP_NODE* Node, CView* Parent);

// True when the factory makes a widget for Kind.
BOOLEAN SetupFactoryKnowsKind(UINT32 Kind);
