#pragma once
// The windows' names for the model's facade types (declared in src/model/).
#include "model/course_files.h"
#include "model/definitions.h"
#include "model/evaluation.h"
#include "model/handle.h"
#include "model/listener_backend.h"

namespace ide {

using model::CannotCompileReason;
using model::DefinitionLocation;
using model::DefinitionSite;
using model::EvalOutcome;
using model::ExpressionAt;
using model::FailureLocation;
using model::FileMetadata;
using model::Interval;
using model::ListenerBackend;
using model::OutputItem;
using model::OutputKind;
using model::OutputSink;
using model::ReadOnlyReason;
using model::SourceFile;

}  // namespace ide
