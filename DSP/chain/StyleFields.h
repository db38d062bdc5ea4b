#pragma once

// The numbers a preset carries, listed once, in the order a preset object
// writes them; a factory style carries the unit and control ones, in the same
// order (the styles resource's). Every record and copy of them expands this
// list: the model's Style and Preset, the processor's internal state, the
// preset made from a style, the chain's hand-over of a style and the table
// the build writes from the resource.
//
// Each entry is (key, kind), the kind a Switch (0 or 1), a Position (a whole
// number) or a Level (any other number):
//   UNIT     a style's unit setting, which no control turns; the chain's
//            setter of the same name takes it (ApplyStyleUnitSettings)
//   CONTROL  a style's starting point of one of the user's controls
//   SESSION  the preset's own: drives, gang, push, markers, switches
#define QUELLAN_PRESET_FIELDS(UNIT, CONTROL, SESSION) \
    UNIT(BassPush, Switch) \
    CONTROL(RobinMakeUp, Level) \
    CONTROL(RobinThreshold, Level) \
    UNIT(HeronOn, Switch) \
    UNIT(OspreyInput, Level) \
    UNIT(OspreyOutput, Level) \
    UNIT(OspreyThreshold, Level) \
    UNIT(OspreyTimeConstant, Position) \
    UNIT(Flow, Switch) \
    CONTROL(Gain10kHz, Level) \
    CONTROL(Gain120Hz, Level) \
    CONTROL(Gain3kHz, Level) \
    CONTROL(Gain60Hz, Level) \
    CONTROL(Gain6kHz, Level) \
    SESSION(GainMarker, Level) \
    UNIT(GainHeron2Osprey, Level) \
    UNIT(GainOsprey2Plover, Level) \
    UNIT(GainPlover2Wren, Level) \
    UNIT(GainPre, Level) \
    UNIT(GainWren2Tern, Level) \
    SESSION(InputDriveL, Level) \
    SESSION(InputDriveR, Level) \
    SESSION(InputGang, Switch) \
    UNIT(TernOn, Switch) \
    SESSION(MasterBypass, Switch) \
    SESSION(MetersModeOnProcess, Switch) \
    SESSION(MonitoringStereo, Switch) \
    CONTROL(PloverThreshold, Level) \
    UNIT(PloverOn, Switch) \
    SESSION(PushKnob, Level) \
    SESSION(PushMarker, Level) \
    UNIT(WrenOn, Switch)

// Expands to nothing, to leave a kind out.
#define QUELLAN_FIELD_SKIP(key, kind)

// A style's 23 settings, and the 15 of them that are unit settings.
#define QUELLAN_STYLE_FIELDS(UNIT, CONTROL) QUELLAN_PRESET_FIELDS(UNIT, CONTROL, QUELLAN_FIELD_SKIP)
#define QUELLAN_STYLE_UNIT_FIELDS(UNIT) QUELLAN_PRESET_FIELDS(UNIT, QUELLAN_FIELD_SKIP, QUELLAN_FIELD_SKIP)

// A float member of that name, as every record declares them.
#define QUELLAN_FIELD_FLOAT_MEMBER(key, kind) float key = 0.0f;
// One per entry: (0 QUELLAN_STYLE_FIELDS(QUELLAN_FIELD_COUNT, QUELLAN_FIELD_COUNT)) is 23.
#define QUELLAN_FIELD_COUNT(key, kind) +1
