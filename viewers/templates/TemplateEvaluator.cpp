/*
 * Gives a Tcl script the operations of an HFTemplateController as commands and runs it under
 * limits. Evaluate makes a new interpreter for each run, takes commands away, registers kCommands
 * with the context as their client data, arms the limits and evaluates the script. Each command
 * checks its argument count, converts its arguments, calls the context and leaves a Tcl result.
 * Failures travel as Tcl errors, which stop the script unless it catches them, and the final
 * message becomes Evaluate's return value.
 */
#include "templates/TemplateEvaluator.h"

#include <QDateTime>
#include <QUuid>

#include <malloc.h>
#include <memory>
#include <tcl.h>

#include "TextEncoding.h"
#include "templates/HFTemplateController.h"

namespace {

// Lets a unique_ptr delete the interpreter on every way out of Evaluate, including the early
// return.
struct InterpDeleter {
    void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};

// Commands of the core that a safe interpreter keeps but a template must
// not have: they wait on or reach outside the interpreter.
constexpr const char* kRemoved[] = {
    "after",     "vwait", "update", "interp", "chan", "close", "eof",  "fblocked", "fconfigure", "fcopy",
    "fileevent", "flush", "gets",   "puts",   "read", "seek",  "tell", "package",  "encoding"};

// The client data is the context pointer registered by Evaluate. The interpreter lives only inside
// that call, so the reference cannot outlast the caller's context.
HFTemplateController& Context(ClientData data)
{
    return *static_cast<HFTemplateController*>(data);
}

// Returns TCL_ERROR so that a command can set its message and leave in one statement. Tcl copies
// the text, so the temporary UTF-8 buffer may go.
int Fail(Tcl_Interp* interp, const QString& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.toUtf8().constData(), -1));
    return TCL_ERROR;
}

// An empty argument gives an empty string, not a null one, so a label passed as {} still adds a
// row.
QString Arg(Tcl_Obj* obj)
{
    return QString::fromUtf8(Tcl_GetString(obj));
}

int Usage(Tcl_Interp* interp, Tcl_Obj* const objv[], const char* args)
{
    // objv[0] is the name the script used for the command, so the message matches what its author
    // wrote.
    return Fail(
        interp,
        QStringLiteral("wrong # args: should be \"%1 %2\"").arg(Arg(objv[0]), QString::fromLatin1(args)));
}

// The optional label at objv[index]; null (no node) when absent.
QString Label(int objc, Tcl_Obj* const objv[], int index)
{
    return index < objc ? Arg(objv[index]) : QString();
}

// Reports the place in the whole contents: with anchor 512 and position 4 it names offset 516. A
// failed read leaves the position alone, so this is where the read began.
int NoData(Tcl_Interp* interp, Tcl_Obj* const objv[], const HFTemplateController& c)
{
    return Fail(
        interp,
        QStringLiteral("%1: not enough data at offset %2").arg(Arg(objv[0])).arg(c.anchor() + c.position()));
}

// Also used for offsets. Negative numbers are refused because the callers cast to uint64_t, where
// -1 would turn into the largest value. Tcl itself supplies the message for text that is not an
// integer.
int ReadSize(Tcl_Interp* interp, Tcl_Obj* obj, Tcl_WideInt* size)
{
    if (Tcl_GetWideIntFromObj(interp, obj, size) != TCL_OK) return TCL_ERROR;
    if (*size < 0) return Fail(interp, QStringLiteral("negative size"));
    return TCL_OK;
}

// One typed read: "name ?label?", the value as the result.
template <typename T, bool (HFTemplateController::*Read)(T*, const QString&)>
int TypedRead(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // objc counts the command name, so 2 means one label.
    if (objc > 2) return Usage(interp, objv, "?label?");
    HFTemplateController& c = Context(data);
    T value{};
    // Read is a template argument, which gives each entry of kCommands its own plain function to
    // register with Tcl.
    if (!(c.*Read)(&value, Label(objc, objv, 1))) return NoData(interp, objv, c);
    // Picks a Tcl form that keeps the value. A uint64_t goes out as decimal text, because
    // Tcl_WideInt is signed and 18446744073709551615 would turn into -1. A date becomes seconds
    // since the Unix epoch, not since 1904. The smaller integers all fit a wide integer.
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        Tcl_SetObjResult(interp, Tcl_NewDoubleObj(double(value)));
    else if constexpr (std::is_same_v<T, uint64_t>)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(QByteArray::number(qulonglong(value)).constData(), -1));
    else if constexpr (std::is_same_v<T, QDateTime>)
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj(value.toSecsSinceEpoch()));
    else if constexpr (std::is_same_v<T, QUuid>)
        Tcl_SetObjResult(
            interp,
            Tcl_NewStringObj(value.toString(QUuid::WithoutBraces).toUpper().toUtf8().constData(), -1));
    else
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Tcl_WideInt(value)));
    return TCL_OK;
}

int Bytes(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 2 || objc > 3) return Usage(interp, objv, "size ?label?");
    Tcl_WideInt size = 0;
    if (ReadSize(interp, objv[1], &size) != TCL_OK) return TCL_ERROR;
    HFTemplateController& c = Context(data);
    const auto bytes = c.readBytesForSize(uint64_t(size), Label(objc, objv, 2));
    if (!bytes) return NoData(interp, objv, c);
    // Makes a binary Tcl value, not text; Tcl copies the bytes, so the local array may go.
    Tcl_SetObjResult(interp, Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(bytes->constData()),
                                                 int(bytes->size())));
    return TCL_OK;
}

int Hex(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 2 || objc > 3) return Usage(interp, objv, "size ?label?");
    Tcl_WideInt size = 0;
    if (ReadSize(interp, objv[1], &size) != TCL_OK) return TCL_ERROR;
    HFTemplateController& c = Context(data);
    const auto text = c.readHexDataForSize(uint64_t(size), Label(objc, objv, 2));
    if (!text) return NoData(interp, objv, c);
    // The script gets the same text as the row shows, such as "0A FF".
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text->toUtf8().constData(), -1));
    return TCL_OK;
}

// Names must match exactly, including case. The caller has to test known, since the returned 0
// alone does not tell a missing name.
uint32_t EncodingNamed(const QString& name, bool* known)
{
    static const std::pair<const char*, uint32_t> table[] = {
        {"ascii", kTextEncodingASCII},          {"utf8", kTextEncodingUTF8},
        {"utf16be", kTextEncodingUTF16BE},      {"utf16le", kTextEncodingUTF16LE},
        {"latin1", kTextEncodingISOLatin1},     {"macroman", kTextEncodingMacRoman},
        {"cp1252", kTextEncodingWindowsLatin1},
    };
    for (const auto& [key, encoding] : table)
        if (name == QLatin1String(key)) {
            *known = true;
            return encoding;
        }
    *known = false;
    return 0;
}

int Str(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 3 || objc > 4) return Usage(interp, objv, "size encoding ?label?");
    Tcl_WideInt size = 0;
    if (ReadSize(interp, objv[1], &size) != TCL_OK) return TCL_ERROR;
    bool known = false;
    // Looked up before reading, so an unknown name leaves the position where it was.
    const uint32_t encoding = EncodingNamed(Arg(objv[2]), &known);
    if (!known) return Fail(interp, QStringLiteral("unknown encoding \"%1\"").arg(Arg(objv[2])));
    HFTemplateController& c = Context(data);
    const auto text = c.readStringDataForSize(uint64_t(size), encoding, Label(objc, objv, 3));
    if (!text) return NoData(interp, objv, c);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text->toUtf8().constData(), -1));
    return TCL_OK;
}

int Section(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return Usage(interp, objv, "label");
    // Later rows go into this section until endsection; sections can nest.
    Context(data).beginSectionWithLabel(Arg(objv[1]));
    return TCL_OK;
}

int EndSection(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 1) return Usage(interp, objv, "");
    Context(data).endSection();
    return TCL_OK;
}

int Requires(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return Usage(interp, objv, "offset hex");
    Tcl_WideInt offset = 0;
    if (ReadSize(interp, objv[1], &offset) != TCL_OK) return TCL_ERROR;
    // Besides raising the error, a failed check sets the context's flag, from which evaluateScript
    // makes its "Template not applicable" message.
    if (!Context(data).requireDataAtOffset(uint64_t(offset), Arg(objv[2])))
        return Fail(interp, QStringLiteral("the data at offset %1 is not %2").arg(offset).arg(Arg(objv[2])));
    return TCL_OK;
}

int Move(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return Usage(interp, objv, "delta");
    Tcl_WideInt delta = 0;
    // Read without ReadSize because a negative delta is allowed: at position 10, "move -4"
    // continues at 6. The target is not checked here; the next read checks its own range.
    if (Tcl_GetWideIntFromObj(interp, objv[1], &delta) != TCL_OK) return TCL_ERROR;
    Context(data).moveTo(delta);
    return TCL_OK;
}

int GoTo(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return Usage(interp, objv, "offset");
    Tcl_WideInt offset = 0;
    // An offset past the end is accepted, and the next read there fails.
    if (ReadSize(interp, objv[1], &offset) != TCL_OK) return TCL_ERROR;
    Context(data).goTo(uint64_t(offset));
    return TCL_OK;
}

int Pos(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 1) return Usage(interp, objv, "");
    // Counts from the anchor as goto does, so a script can save pos and return to it.
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Tcl_WideInt(Context(data).position())));
    return TCL_OK;
}

int Len(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 1) return Usage(interp, objv, "");
    // Counts the whole contents, unlike pos: with 300 bytes and the anchor at 100, len is 300
    // while pos at the end is 200.
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Tcl_WideInt(Context(data).length())));
    return TCL_OK;
}

int End(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 1) return Usage(interp, objv, "");
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(Context(data).isEOF()));
    return TCL_OK;
}

// The order is kept in the context and applies to later reads until it is changed; rows already
// added keep their values.
template <uint64_t Endian> int SetEndian(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 1) return Usage(interp, objv, "");
    Context(data).setEndian(Endian);
    return TCL_OK;
}

struct Command {
    const char* name;
    Tcl_ObjCmdProc* proc;
};

// The vocabulary of a template. A new command needs just an entry here, as Evaluate registers the
// whole table.
const Command kCommands[] = {
    {"uint64", TypedRead<uint64_t, &HFTemplateController::readUInt64>},
    {"int64", TypedRead<int64_t, &HFTemplateController::readInt64>},
    {"uint32", TypedRead<uint32_t, &HFTemplateController::readUInt32>},
    {"int32", TypedRead<int32_t, &HFTemplateController::readInt32>},
    {"uint24", TypedRead<uint32_t, &HFTemplateController::readUInt24>},
    {"uint16", TypedRead<uint16_t, &HFTemplateController::readUInt16>},
    {"int16", TypedRead<int16_t, &HFTemplateController::readInt16>},
    {"uint8", TypedRead<uint8_t, &HFTemplateController::readUInt8>},
    {"int8", TypedRead<int8_t, &HFTemplateController::readInt8>},
    {"float", TypedRead<float, &HFTemplateController::readFloat>},
    {"double", TypedRead<double, &HFTemplateController::readDouble>},
    {"macdate", TypedRead<QDateTime, &HFTemplateController::readMacDate>},
    {"uuid", TypedRead<QUuid, &HFTemplateController::readUUID>},
    {"bytes", Bytes},
    {"hex", Hex},
    {"str", Str},
    {"section", Section},
    {"endsection", EndSection},
    {"requires", Requires},
    {"move", Move},
    {"goto", GoTo},
    {"pos", Pos},
    {"len", Len},
    {"end", End},
    {"big_endian", SetEndian<1>},
    {"little_endian", SetEndian<0>},
};

// Adds the bytes in ordinary heap blocks to those in separately mapped ones, where large
// allocations go. The figures cover the process, not just the interpreter.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Before each command: a heap grown past the ceiling ends the run as the
// command limit does (no catch inside the template can hold it).
int CheckMemory(ClientData data, Tcl_Interp* interp, int, const char*, Tcl_Command, int, Tcl_Obj* const[])
{
    const size_t start = *static_cast<const size_t*>(data);
    const size_t now = HeapInUse();
    // The first test guards the unsigned subtraction, as the heap may have shrunk since the start.
    // Starting from 50 MiB, the run ends once more than 306 MiB are in use.
    if (now > start && now - start > TemplateEvaluator::kMemoryLimit) {
        Tcl_LimitSetCommands(interp, 0);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("memory limit exceeded", -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

} // namespace

QString TemplateEvaluator::Evaluate(const QString& script, HFTemplateController& context)
{
    // Tcl needs this call before the first interpreter is created; the static makes it happen once
    // per process.
    static const bool initialised = [] {
        Tcl_FindExecutable(nullptr);
        return true;
    }();
    (void)initialised;
    std::unique_ptr<Tcl_Interp, InterpDeleter> interp(Tcl_CreateInterp());
    Tcl_Interp* ip = interp.get();
    if (Tcl_MakeSafe(ip) != TCL_OK) return QStringLiteral("The template interpreter could not be made safe.");
    // Removal comes before registration, so a template command that shares a name with a removed
    // one would survive.
    for (const char* name : kRemoved)
        Tcl_DeleteCommand(ip, name);
    // No delete callback is given, because the context belongs to the caller.
    for (const Command& command : kCommands)
        Tcl_CreateObjCommand(ip, command.name, command.proc, &context, nullptr);

    // Taken after the setup, so the interpreter's own memory does not count. The trace keeps this
    // variable's address, so it must stay in scope while the script runs.
    size_t heapAtStart = HeapInUse();
    // Level 0 traces commands at every nesting depth. Without the flag that allows inline
    // compilation, Tcl also calls the trace for commands it would otherwise compile inline.
    Tcl_CreateObjTrace(ip, 0, 0, CheckMemory, &heapAtStart, nullptr);
    Tcl_LimitSetCommands(ip, kCommandLimit);
    Tcl_Time deadline;
    // The time limit is a point in time, not a duration: 1000 ms adds 1 to sec and 0 to usec.
    Tcl_GetTime(&deadline);
    deadline.sec += kTimeLimitMs / 1000;
    deadline.usec += (kTimeLimitMs % 1000) * 1000;
    Tcl_LimitSetTime(ip, &deadline);
    // Checks the clock at every opportunity instead of at Tcl's coarser default interval.
    Tcl_LimitSetGranularity(ip, TCL_LIMIT_TIME, 1);
    // Setting the values does not arm the limits; these two calls do.
    Tcl_LimitTypeSet(ip, TCL_LIMIT_COMMANDS);
    Tcl_LimitTypeSet(ip, TCL_LIMIT_TIME);

    const QByteArray utf8 = script.toUtf8();
    const int status = Tcl_EvalEx(ip, utf8.constData(), int(utf8.size()), TCL_EVAL_GLOBAL);
    // A return at the top level is a normal way to end a template early.
    if (status == TCL_OK || status == TCL_RETURN) return QString();
    // The message is copied before the interpreter that owns it is deleted.
    return QString::fromUtf8(Tcl_GetStringResult(ip));
}
