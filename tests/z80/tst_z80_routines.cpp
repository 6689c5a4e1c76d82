/*
 * Assembles each Z80 unpacking routine with each of four assemblers through external tools, checks
 * that all builds are the same bytes of the size the routine's header states, and runs each build
 * on an emulated Z80 (z80ex) against every test screen, compressed on the host by the matching RLE
 * or ZX0 compressor. A Machine fills its memory with a sentinel, calls the routine with HL at the
 * compressed block and DE at the plane, and logs each write. That log lets the test check the
 * output, stray writes, untouched memory, returned registers and T-states. Header figures are read
 * with regular expressions and must equal what was measured; the README is held to the same
 * figures.
 */
#include "core/rle.h"
#include "core/zx0.h"
#include "test_screens.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The assemblers that the data files can be written for, each with the
// commands that turn a routine's source into the bytes of a program placed at
// address 0. An empty path is a program that was not found.
struct Assembler
{
    // Also the folder name that routineFile uses, and the key that picks the command lines in
    // assemble.
    const char* name;
    const char* extension;
    // Named in the error when one of the tool paths is empty.
    const char* package;
    // Run in this order: assemble indexes them as p[0], p[1] and p[2], so their order must match
    // the steps there.
    QStringList programs;
};

const std::array<Assembler, 4>& assemblers()
{
    static const std::array<Assembler, 4> all = {{
        {"gas",
         "s",
         "binutils-z80",
         {QStringLiteral(Z80_AS_PATH), QStringLiteral(Z80_OBJCOPY_PATH)}},
        {"sdas",
         "s",
         "sdcc",
         {QStringLiteral(SDASZ80_PATH), QStringLiteral(SDLDZ80_PATH),
          QStringLiteral(MAKEBIN_PATH)}},
        {"pasmo", "asm", "pasmo", {QStringLiteral(PASMO_PATH)}},
        {"z80asm", "asm", "z80asm", {QStringLiteral(Z80ASM_PATH)}},
    }};
    return all;
}

// Runs one step; its output must be empty for an assembler (no warnings),
// may be anything for a linker or converter.
bool run(const QString& program, const QStringList& arguments, bool quiet, QString* error)
{
    QProcess process;
    // Merged so that warnings printed on stderr also count as output for the quiet check.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A run that outlasts 30 seconds fails just as a crash or a nonzero exit does.
    const bool finished = process.waitForFinished(30000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QLatin1String(" failed: ") + output + process.errorString();
        return false;
    }
    // An assembler that succeeds but prints anything is a failure, so warnings cannot pass
    // unnoticed.
    if (quiet && !output.isEmpty()) {
        *error = program + QLatin1String(" warns: ") + output;
        return false;
    }
    return true;
}

// Gives the raw program bytes, or nothing with *error set by whichever step failed first.
std::optional<QByteArray> assemble(const Assembler& assembler, const QString& source,
                                   QString* error)
{
    for (const QString& program : assembler.programs) {
        if (program.isEmpty()) {
            *error = QStringLiteral("the %1 tools are missing: install Debian's %2 (make test "
                                    "does) and configure again")
                         .arg(QLatin1String(assembler.name), QLatin1String(assembler.package));
            return std::nullopt;
        }
    }
    // The folder and every intermediate file in it are removed when this returns, after the binary
    // has been read.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder");
        return std::nullopt;
    }
    const QString binary = dir.filePath(QStringLiteral("routine.bin"));
    const QStringList& p = assembler.programs;
    const QString name(QLatin1String(assembler.name));
    bool made = false;
    // gas assembles to an object and objcopy turns it into a raw binary; sdas assembles to .rel,
    // links to Intel hex, then makebin writes the binary.
    if (name == QLatin1String("gas")) {
        const QString object = dir.filePath(QStringLiteral("routine.o"));
        made = run(p[0], {source, QStringLiteral("-o"), object}, true, error) &&
               run(p[1], {QStringLiteral("-O"), QStringLiteral("binary"), object, binary}, false,
                   error);
    } else if (name == QLatin1String("sdas")) {
        const QString object = dir.filePath(QStringLiteral("routine.rel"));
        const QString hex = dir.filePath(QStringLiteral("routine.ihx"));
        made = run(p[0], {QStringLiteral("-o"), object, source}, true, error) &&
               run(p[1], {QStringLiteral("-i"), hex, object}, false, error) &&
               run(p[2], {QStringLiteral("-p"), hex, binary}, false, error);
    } else if (name == QLatin1String("pasmo")) {
        // pasmo goes from source to binary in one step.
        made = run(p[0], {source, binary}, true, error);
    } else {
        // Every other name, which with the current table is z80asm.
        made = run(p[0], {QStringLiteral("-o"), binary, source}, true, error);
    }
    if (!made)
        return std::nullopt;
    QFile file(binary);
    // Covers a tool that exits with 0 yet writes no file.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no binary was written");
        return std::nullopt;
    }
    return file.readAll();
}

// A Z80 with 64 KiB of RAM that calls one routine and watches every write.
class Machine
{
public:
    // Holds HALT; call pushes this address so that the routine's final RET lands here.
    static constexpr std::uint16_t returnAddress = 0xfff0;
    // call stores the return address at 0xefee and 0xefef, so after RET the stack pointer is back
    // at 0xf000.
    static constexpr std::uint16_t stackTop = 0xf000; // the return address below it
    // Every byte that is not loaded keeps this value, which is how stray writes show up.
    static constexpr std::uint8_t sentinel = 0xe5;

    Machine()
    {
        m_memory.fill(sentinel);
        m_memory[returnAddress] = 0x76; // HALT, never reached
        // Static callbacks get this Machine as their user data; ports read 0xff and writes to them
        // are ignored.
        m_cpu = z80ex_create(&Machine::read, this, &Machine::write, this, &Machine::readPort, this,
                             &Machine::writePort, this, &Machine::interruptVector, this);
    }
    ~Machine() { z80ex_destroy(m_cpu); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Copies without a bounds check: the caller keeps address plus size within 65536.
    void load(std::uint16_t address, const QByteArray& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), m_memory.begin() + address);
    }
    void load(std::uint16_t address, const Bytes& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), m_memory.begin() + address);
    }
    std::uint8_t at(std::size_t address) const { return m_memory[address]; }

    void set(Z80_REG_T reg, std::uint16_t value) { z80ex_set_reg(m_cpu, reg, value); }
    std::uint16_t get(Z80_REG_T reg) const { return z80ex_get_reg(m_cpu, reg); }

    // Calls `address` as CALL would and runs until it returns; the T-states
    // it took, the RET included, or nothing if it ran for more than `limit`.
    std::optional<long> call(std::uint16_t address, long limit)
    {
        // 0xf000 - 2 = 0xefee takes the low byte 0xf0 and 0xefef the high byte 0xff, little-endian
        // as CALL pushes them.
        const std::uint16_t sp = stackTop - 2;
        m_memory[sp] = returnAddress & 0xff;
        m_memory[sp + 1] = returnAddress >> 8;
        set(regSP, sp);
        set(regPC, address);
        // The two stack bytes above are stored directly rather than through write, so they are not
        // logged and are not counted as the routine's writes.
        m_writes.clear();
        long tStates = 0;
        // Arriving at the return address is not enough; z80ex_last_op_type must also report 0, so
        // a step that stopped after a prefix does not end the call.
        while (get(regPC) != returnAddress || z80ex_last_op_type(m_cpu) != 0) {
            tStates += z80ex_step(m_cpu);
            // Checked after each step, so a run can pass the limit by one step before it counts as
            // not returning.
            if (tStates > limit)
                return std::nullopt;
        }
        return tStates;
    }

    const std::vector<std::uint16_t>& writes() const { return m_writes; }

private:
    static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* self)
    {
        return static_cast<Machine*>(self)->m_memory[address];
    }
    static void write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self)
    {
        auto* machine = static_cast<Machine*>(self);
        machine->m_memory[address] = value;
        // Every write is logged in order, stack pushes and repeats included.
        machine->m_writes.push_back(address);
    }
    static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xff; }
    static void writePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
    static Z80EX_BYTE interruptVector(Z80EX_CONTEXT*, void*) { return 0xff; }

    std::array<std::uint8_t, 0x10000> m_memory{};
    std::vector<std::uint16_t> m_writes;
    Z80EX_CONTEXT* m_cpu = nullptr;
};

// What a routine's header says of it, and what the test holds it to.
struct Routine
{
    const char* name;
    // The host compressor whose output the routine must turn back into the plane.
    std::function<Bytes(const BitPlane&)> compress;
    // Registers that it must leave as they were.
    std::vector<Z80_REG_T> kept;
};

// The kept lists differ: rle_unpack must also keep IX, while zx0_unpack may change it. Each list
// has at most six entries, one for each value in keptValues.
const std::array<Routine, 2>& routines()
{
    static const std::array<Routine, 2> all = {{
        {"rle_unpack",
         [](const BitPlane& plane) { return CompressRLE(plane); },
         {regIX, regIY, regAF_, regBC_, regDE_, regHL_}},
        {"zx0_unpack",
         [](const BitPlane& plane) { return compressZX0(plane); },
         {regIY, regAF_, regBC_, regDE_, regHL_}},
    }};
    return all;
}

QString routineSource(const Routine& routine)
{
    return QStringLiteral(Z80_ROUTINES_SOURCE_DIR "/%1.z80").arg(QLatin1String(routine.name));
}

// For example rle_unpack with gas gives Z80_ROUTINES_DIR/gas/rle_unpack.s.
QString routineFile(const Routine& routine, const Assembler& assembler)
{
    return QStringLiteral(Z80_ROUTINES_DIR "/%1/%2.%3")
        .arg(QLatin1String(assembler.name), QLatin1String(routine.name),
             QLatin1String(assembler.extension));
}

// Stops the whole test if the source file cannot be read.
QString header(const Routine& routine)
{
    QFile file(routineSource(routine));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// The numbers that the header gives after `label`, e.g. "Size:     47 bytes".
std::vector<long> numbersAfter(const QString& text, const QString& pattern)
{
    // Without a match lastCapturedIndex is -1, so the vector comes back empty and the callers'
    // size checks fail.
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    std::vector<long> numbers;
    for (int i = 1; i <= match.lastCapturedIndex(); ++i)
        numbers.push_back(match.captured(i).toLong());
    return numbers;
}

// Three captures: the fewest, the most and the average T-states.
const QString timePattern =
    QStringLiteral(R"(Time:\s+(\d+) to (\d+) T-states per 1024-byte plane,\s*(\d+) on average)");

// The compressed block goes here; HL must end just past its last byte.
constexpr std::uint16_t dataAddress = 0x4000;
// Odd and across page boundaries, so that nothing hangs on the low byte.
constexpr std::uint16_t planeAddress = 0x9003;
// Far beyond any routine's need for one plane.
constexpr long tStateLimit = 2'000'000;

struct Measured
{
    // unpacksOnTheTarget starts this at tStateLimit, so the first screen's time always replaces
    // it.
    long fewest = 0;
    long most = 0;
    long average = 0;
};

} // namespace


class TestZ80Routines : public QObject
{
    Q_OBJECT

private slots:
    // Every assembler makes the same program of each routine, of the size its
    // header gives.
    void assemblersAgree()
    {
        for (const Routine& routine : routines()) {
            // The first assembler's bytes, which every later build must equal.
            std::optional<QByteArray> first;
            for (const Assembler& assembler : assemblers()) {
                QString error;
                const std::optional<QByteArray> bytes =
                    assemble(assembler, routineFile(routine, assembler), &error);
                QVERIFY2(bytes, qPrintable(error));
                if (!first)
                    first = bytes;
                QVERIFY2(*bytes == *first, qPrintable(QStringLiteral("%1 makes other bytes of %2")
                                                          .arg(QLatin1String(assembler.name),
                                                               QLatin1String(routine.name))));
            }
            const std::vector<long> size =
                numbersAfter(header(routine), QStringLiteral(R"(Size:\s+(\d+) bytes)"));
            // Exactly one size in the header, equal to the built length.
            QCOMPARE(size, std::vector<long>{long(first->size())});
        }
    }

    // The figures that the README gives: the routines' sizes and times, and
    // what the test screens take under each code.
    void figuresInTheReadme()
    {
        QFile file(QStringLiteral(DOTWRIGHT_SOURCE_DIR "/README.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(file.readAll());
        const std::vector<TestScreen> screens = testScreens();
        std::size_t rle = 0;
        std::size_t zx0 = 0;
        for (const TestScreen& screen : screens) {
            const std::size_t rleSize = CompressRLE(screen.plane).size();
            const std::size_t zx0Size = compressZX0(screen.plane).size();
            // Logs each screen's sizes so the README numbers can be updated from the test's
            // output.
            qInfo("%-40s RLE %4zu  ZX0 %4zu", qPrintable(screen.name), rleSize, zx0Size);
            rle += rleSize;
            zx0 += zx0Size;
        }
        const QString totals = QStringLiteral("The %1 test screens (%2 bytes) take %3 bytes under "
                                              "RLE and %4 under ZX0.")
                                   .arg(screens.size())
                                   .arg(screens.size() * bitPlaneBytes)
                                   .arg(rle)
                                   .arg(zx0);
        // simplified() collapses runs of whitespace, so the sentence may wrap across lines in the
        // README; the table rows below are matched as written.
        QVERIFY2(readme.simplified().contains(totals),
                 qPrintable(QStringLiteral("README lacks: ") + totals));
        for (const Routine& routine : routines()) {
            const std::vector<long> size =
                numbersAfter(header(routine), QStringLiteral(R"(Size:\s+(\d+) bytes)"));
            const std::vector<long> time = numbersAfter(header(routine), timePattern);
            QCOMPARE(time.size(), std::size_t(3));
            const QString row = QStringLiteral("| `%1` | %2 bytes | %3 to %4, %5 on average |")
                                    .arg(QLatin1String(routine.name))
                                    .arg(size.at(0))
                                    .arg(time[0])
                                    .arg(time[1])
                                    .arg(time[2]);
            QVERIFY2(readme.contains(row), qPrintable(QStringLiteral("README lacks: ") + row));
        }
    }

    void unpacksOnTheTarget_data()
    {
        QTest::addColumn<int>("routine");
        QTest::addColumn<int>("assembler");
        // One row for each routine and assembler pair, 2 × 4 = 8 rows, passed as indices into the
        // two static arrays.
        for (std::size_t r = 0; r < routines().size(); ++r)
            for (std::size_t a = 0; a < assemblers().size(); ++a)
                QTest::addRow("%s, %s", routines()[r].name, assemblers()[a].name)
                    << int(r) << int(a);
    }

    // Each routine, as each assembler makes it, unpacks every test screen
    // byte for byte, writes nowhere but the plane and its stack, returns the
    // registers its header promises, and takes the time its header gives.
    void unpacksOnTheTarget()
    {
        QFETCH(int, routine);
        QFETCH(int, assembler);
        const Routine& tested = routines()[std::size_t(routine)];
        QString error;
        const std::optional<QByteArray> code =
            assemble(assemblers()[std::size_t(assembler)],
                     routineFile(tested, assemblers()[std::size_t(assembler)]), &error);
        QVERIFY2(code, qPrintable(error));

        const std::vector<long> stated = numbersAfter(header(tested), timePattern);
        QCOMPARE(stated.size(), std::size_t(3));
        // The stack bytes the routine may use below its return address.
        const std::vector<long> stack =
            numbersAfter(header(tested), QStringLiteral(R"(Uses (\d+) bytes of stack besides)"));
        QCOMPARE(stack.size(), std::size_t(1));

        Measured measured{tStateLimit, 0, 0};
        long total = 0;
        const std::vector<TestScreen> screens = testScreens();
        for (const TestScreen& screen : screens) {
            const QByteArray name = screen.name.toUtf8();
            const Bytes block = tested.compress(screen.plane);
            // A fresh machine for each screen, so the sentinel check sees only this run.
            Machine machine;
            machine.load(0, *code);
            machine.load(dataAddress, block);
            // HL points at the compressed data and DE at the destination plane.
            machine.set(regHL, dataAddress);
            machine.set(regDE, planeAddress);
            const std::array<std::uint16_t, 6> keptValues = {0x1111, 0x2222, 0x3333,
                                                             0x4444, 0x5555, 0x6666};
            for (std::size_t i = 0; i < tested.kept.size(); ++i)
                machine.set(tested.kept[i], keptValues[i]);

            const std::optional<long> tStates = machine.call(0, tStateLimit);
            // Returns nothing when the run passed tStateLimit.
            QVERIFY2(tStates, name + ": the routine did not return");

            for (std::size_t i = 0; i < bitPlaneBytes; ++i)
                QVERIFY2(machine.at(planeAddress + i) == screen.plane[i],
                         name + ": byte " + QByteArray::number(qulonglong(i)) + " differs");
            // A half-open range: start is inside and start + size is not.
            const auto within = [](std::size_t address, std::size_t start, std::size_t size) {
                return address >= start && address < start + size;
            };
            // The return address's two bytes are the caller's.
            for (const std::uint16_t address : machine.writes())
                QVERIFY2(within(address, planeAddress, bitPlaneBytes) ||
                             within(address, Machine::stackTop - 2 - std::size_t(stack[0]),
                                    std::size_t(stack[0])),
                         name + ": wrote to " + QByteArray::number(address, 16));
            for (std::size_t address = 0; address < 0x10000; ++address) {
                // Excludes code, data, plane, the stack area with the return address's two bytes,
                // and the HALT byte; all else must still hold 0xe5.
                const bool untouched =
                    !within(address, 0, std::size_t(code->size())) &&
                    !within(address, dataAddress, block.size()) &&
                    !within(address, planeAddress, bitPlaneBytes) &&
                    !within(address, Machine::stackTop - 2 - std::size_t(stack[0]),
                            std::size_t(stack[0]) + 2) &&
                    address != Machine::returnAddress;
                if (untouched)
                    QVERIFY2(machine.at(address) == Machine::sentinel,
                             name + ": changed " + QByteArray::number(qulonglong(address), 16));
            }
            // The routine leaves both pointers just past what it read and wrote.
            QCOMPARE(machine.get(regHL), std::uint16_t(dataAddress + block.size()));
            QCOMPARE(machine.get(regDE), std::uint16_t(planeAddress + bitPlaneBytes));
            // SP must be balanced after RET.
            QCOMPARE(machine.get(regSP), std::uint16_t(Machine::stackTop));
            for (std::size_t i = 0; i < tested.kept.size(); ++i)
                QCOMPARE(machine.get(tested.kept[i]), keptValues[i]);

            measured.fewest = std::min(measured.fewest, *tStates);
            measured.most = std::max(measured.most, *tStates);
            total += *tStates;
        }
        // Rounds to nearest, with halves going up: a total of 1001 over 2 screens gives (1001 + 1)
        // / 2 = 501.
        measured.average = (total + long(screens.size()) / 2) / long(screens.size());
        qInfo("%s: %ld to %ld T-states per plane, %ld on average", tested.name, measured.fewest,
              measured.most, measured.average);
        // The header's three time figures must equal the measured ones exactly.
        QCOMPARE(stated, (std::vector<long>{measured.fewest, measured.most, measured.average}));
    }
};

// A main function without a GUI application; the test needs no windows.
QTEST_GUILESS_MAIN(TestZ80Routines)
#include "tst_z80_routines.moc"
