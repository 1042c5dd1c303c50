#pragma once
// QScintilla's headers use the words "signals" and "slots", which this program switches off
// (QT_NO_KEYWORDS); they are given back for the length of the includes only.
#ifndef signals
#define signals Q_SIGNALS
#define VX_QSCI_SIGNALS_DEFINED
#endif
#ifndef slots
#define slots Q_SLOTS
#define VX_QSCI_SLOTS_DEFINED
#endif

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#ifdef VX_QSCI_SIGNALS_DEFINED
#undef signals
#undef VX_QSCI_SIGNALS_DEFINED
#endif
#ifdef VX_QSCI_SLOTS_DEFINED
#undef slots
#undef VX_QSCI_SLOTS_DEFINED
#endif
