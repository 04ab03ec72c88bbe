#include "quorl_link/src/install_gx.hpp"

#include "quorl_engine/src/gxbridge/entries.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace quorl_link {

void install_gx_bridge() {
  namespace e = quorl_engine::gxbridge::entries;
  namespace gx = quorl_runtime::gx;
  namespace video = quorl_runtime::video;
  namespace view = quorl_runtime::view;
  ::GXSetTevOrder.fn = &e::GXSetTevOrder;
  ::GXSetTevColorOp.fn = &e::GXSetTevColorOp;
  ::GXSetTevColorIn.fn = &e::GXSetTevColorIn;
  ::GXSetTevAlphaOp.fn = &e::GXSetTevAlphaOp;
  ::GXSetTevAlphaIn.fn = &e::GXSetTevAlphaIn;
  ::GXSetTevSwapMode.fn = &e::GXSetTevSwapMode;
  ::GXSetTevKColorSel.fn = &e::GXSetTevKColorSel;
  ::GXSetTevKAlphaSel.fn = &e::GXSetTevKAlphaSel;
  ::GXSetTevOp.fn = &e::GXSetTevOp;
  ::GXSetNumTevStages.fn = &e::GXSetNumTevStages;
  ::GXSetTevColorS10.fn = &e::GXSetTevColorS10;
  ::GXSetChanAmbColor.fn = &e::GXSetChanAmbColor;
  ::GXSetChanMatColor.fn = &e::GXSetChanMatColor;
  ::GXSetChanCtrl.fn = &e::GXSetChanCtrl;
  ::GXSetNumChans.fn = &e::GXSetNumChans;
  ::GXSetNumTexGens.fn = &e::GXSetNumTexGens;
  gx::GXLoadPosMtxImm.fn = &e::GXLoadPosMtxImm;
  gx::GXLoadNrmMtxImm.fn = &e::GXLoadNrmMtxImm;
  gx::GXLoadTexMtxImm.fn = &e::GXLoadTexMtxImm;
  video::GXCopyDisp.fn = &e::GXCopyDisp;
  video::GXPixModeSync.fn = &e::GXPixModeSync;
  video::GXSetCopyClamp.fn = &e::GXSetCopyClamp;
  video::GXSetCopyClear.fn = &e::GXSetCopyClear;
  video::GXSetDispCopyDst.fn = &e::GXSetDispCopyDst;
  video::GXSetDispCopySrc.fn = &e::GXSetDispCopySrc;
  video::GXSetDispCopyGamma.fn = &e::GXSetDispCopyGamma;
  video::GXSetDispCopyYScale.fn = &e::GXSetDispCopyYScale;
  video::GXSetPixelFmt.fn = &e::GXSetPixelFmt;
  video::GXSetFieldMode.fn = &e::GXSetFieldMode;
  gx::GXInitLightColor.fn = &e::GXInitLightColor;
  gx::GXInitLightPos.fn = &e::GXInitLightPos;
  gx::GXInitLightDir.fn = &e::GXInitLightDir;
  gx::GXInitLightAttn.fn = &e::GXInitLightAttn;
  gx::GXInitLightSpot.fn = &e::GXInitLightSpot;
  gx::GXInitLightDistAttn.fn = &e::GXInitLightDistAttn;
  gx::GXLoadLightObjImm.fn = &e::GXLoadLightObjImm;
  view::GXSetViewport.fn = &e::GXSetViewport;
  view::GXSetViewportJitter.fn = &e::GXSetViewportJitter;
  view::GXSetScissor.fn = &e::GXSetScissor;
  view::GXSetProjection.fn = &e::GXSetProjection;
  view::GXBegin.fn = &e::GXBegin;
  view::GXPosition2f32.fn = &e::GXPosition2f32;
  view::GXColor4u8.fn = &e::GXColor4u8;
  gx::GXSetLineWidth.fn = &e::GXSetLineWidth;
  gx::GXPosition3f32.fn = &e::GXPosition3f32;
}

}  // namespace quorl_link
