// The composition pipeline of the drawing adapter (see gfx_renderer.h).
#include "gui/gfx/gfx_renderer.h"

#include "gui/gfx/gfx_cairo.h"
#include "gui/gfx/gfx_math.h"

namespace {

// Composes one shape and one paint onto the canvas's Cairo context. Draw sorts the paint into a
// Plan, then DrawDirect issues Cairo calls on the canvas, or DrawLayered renders colours and
// coverage separately and combines them. A working bitmap covers just a device rectangle, so the
// helpers take an offset (Dx, Dy) that moves the rectangle's corner to (0, 0). Cairo fixes path
// points and the source under the matrix in force when they are set, so the order of matrix, path,
// pen and source calls matters. State changes on the canvas context sit between cairo_save and
// cairo_restore.
VOID SetOffsetMatrix(cairo_t* Cr, const GfxMatrix& Ctm, INT32 Dx, INT32 Dy) {
  cairo_matrix_t M = GfxToCairoMatrix(GfxMatrix::Concat(GfxMatrix::Translation(Dx, Dy), Ctm));
  cairo_set_matrix(Cr, &M);
}

VOID SetDeviceMatrix(cairo_t* Cr, INT32 Dx, INT32 Dy) {
  cairo_matrix_t M;
  cairo_matrix_init_translate(&M, Dx, Dy);
  cairo_set_matrix(Cr, &M);
}

cairo_antialias_t Antialias(const GfxPaint& Paint) {
  return Paint.IsAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
}

// A Cairo context keeps its first error and ignores later drawing calls, so one check after a run
// of calls covers them all.
EFI_STATUS CairoResult(cairo_t* Cr) {
  return cairo_status(Cr) == CAIRO_STATUS_SUCCESS ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// A new bitmap of Format and the size of Bounds with a Cairo context that
// draws into it; EFI_OUT_OF_RESOURCES (nothing left behind) when either
// cannot be made.
EFI_STATUS CreateLayer(GfxPixelFormat Format, const GfxIRect& Bounds, GfxBitmap** Bitmap, cairo_t** Cr) {
  // Bounds gives the size alone; its position is lost here, so whoever draws into the layer shifts
  // by (-Bounds.Left, -Bounds.Top).
  GfxBitmap* Out = GfxBitmap::Create(Format, Bounds.Width(), Bounds.Height());
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  cairo_t* Context = cairo_create(Out->Surface());
  // cairo_create reports failure through the status of the context it returns, not through null,
  // and that context may still be destroyed.
  if (cairo_status(Context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(Context);
    delete Out;
    return EFI_OUT_OF_RESOURCES;
  }
  *Bitmap = Out;
  *Cr = Context;
  return EFI_SUCCESS;
}

// Out into *Result when Status is a success; otherwise Out goes.
EFI_STATUS HandOver(EFI_STATUS Status, GfxBitmap* Out, GfxBitmap** Result) {
  if (EFI_ERROR(Status)) {
    delete Out;
    return Status;
  }
  *Result = Out;
  return EFI_SUCCESS;
}

// Multiplies the coverage by Alpha / 255, so full coverage 255 with Alpha 128 becomes 128 and 0
// stays 0. The bytes are written without Cairo, hence the notification at the end.
VOID ScaleMask(GfxBitmap* Mask, UINT8 Alpha) {
  for (INT32 Y = 0; Y < Mask->Height(); Y++) {
    UINT8* Row = Mask->Row8(Y);
    for (INT32 X = 0; X < Mask->Width(); X++) {
      Row[X] = static_cast<UINT8>(GfxMulDiv255(Row[X], Alpha));
    }
  }
  Mask->NotifyPixelsChanged();
}

}  // namespace

// The pattern matrix runs from user space to pattern pixels, the direction UserToImage already
// has, so it needs no inversion. The caller owns the returned pattern.
cairo_pattern_t* GfxCreateImagePattern(const GfxImageSource& Image, BOOLEAN Filter) {
  const GfxBitmap* Bitmap = Image.Bitmap;
  GfxIRect Sub = Image.Subset;
  GfxMatrix ToPattern = Image.UserToImage;
  cairo_surface_t* Surface = Bitmap->Surface();
  BOOLEAN Whole = Sub.Left == 0 && Sub.Top == 0 && Sub.Right == Bitmap->Width() && Sub.Bottom == Bitmap->Height();
  if (!Whole) {
    // A sub-surface, so that padding repeats the subset's edge and filtering
    // reads nothing beside it.
    Surface = cairo_surface_create_for_rectangle(Surface, Sub.Left, Sub.Top, Sub.Width(), Sub.Height());
    // The sub-surface counts from its own corner. With a subset starting at (10, 20), a user point
    // that maps to bitmap pixel (12, 25) must read sub-surface pixel (2, 5).
    ToPattern = GfxMatrix::Concat(GfxMatrix::Translation(-Sub.Left, -Sub.Top), ToPattern);
  }
  cairo_pattern_t* Pattern = cairo_pattern_create_for_surface(Surface);
  if (!Whole) {
    // The pattern holds its own reference to the sub-surface, so ours can go. In the whole-bitmap
    // case Surface belongs to the bitmap and must not be destroyed here.
    cairo_surface_destroy(Surface);
  }
  if (cairo_pattern_status(Pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(Pattern);
    return nullptr;
  }
  cairo_matrix_t M = GfxToCairoMatrix(ToPattern);
  cairo_pattern_set_matrix(Pattern, &M);
  cairo_pattern_set_filter(Pattern, Filter ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  return Pattern;
}

BOOLEAN GfxRenderer::DeviceClip(GfxIRect* Clip) const {
  cairo_save(mCr);
  // Cairo reports clip extents in the current user space; under the identity matrix that is device
  // pixels. The restore brings the canvas matrix back.
  cairo_identity_matrix(mCr);
  double X1, Y1, X2, Y2;
  cairo_clip_extents(mCr, &X1, &Y1, &X2, &Y2);
  cairo_restore(mCr);
  GfxIRect R = GfxRoundOutRect(GfxRect{static_cast<float>(X1), static_cast<float>(Y1), static_cast<float>(X2),
                                       static_cast<float>(Y2)});
  if (R.IsEmpty()) {
    return FALSE;
  }
  *Clip = R;
  return TRUE;
}

// The matrix must be set before the points are added, since Cairo transforms them as they arrive.
// It stays in force afterwards, and SetPen relies on that for the width of an ordinary pen.
VOID GfxRenderer::AppendShape(cairo_t* Cr, const GfxShape& Shape, INT32 Dx, INT32 Dy) const {
  if (Shape.DeviceSpace) {
    SetDeviceMatrix(Cr, Dx, Dy);
  } else {
    SetOffsetMatrix(Cr, mCtm, Dx, Dy);
  }
  Shape.Path->AppendTo(Cr);
  cairo_set_fill_rule(Cr, Shape.Path->FillType() == GfxFillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                         : CAIRO_FILL_RULE_WINDING);
}

VOID GfxRenderer::SetPen(cairo_t* Cr, const GfxShape& Shape, const GfxPaint& Paint, INT32 Dx, INT32 Dy) const {
  static const cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static const cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  // The remainder keeps the index inside the three-entry table whatever value the paint holds; the
  // table order must match the order of the enum values.
  cairo_set_line_cap(Cr, kCaps[static_cast<UINT32>(Paint.StrokeCap()) % 3]);
  cairo_set_line_join(Cr, kJoins[static_cast<UINT32>(Paint.StrokeJoin()) % 3]);
  cairo_set_miter_limit(Cr, Paint.StrokeMiter());
  if (Shape.HairlinePen) {
    // The path is already in device space; the pen follows the matrix in
    // force when stroking.
    SetDeviceMatrix(Cr, Dx, Dy);
    cairo_set_line_width(Cr, 1.0);
  } else {
    // The width counts in units of the matrix AppendShape left behind: under a scale of 2, a width
    // of 3 strokes 6 device pixels.
    cairo_set_line_width(Cr, Paint.StrokeWidth());
  }
}

EFI_STATUS GfxRenderer::SetSource(cairo_t* Cr, const GfxPaint& Paint, const GfxImageSource* Image, INT32 Dx,
                                  INT32 Dy, const GfxIRect& Area, GfxBitmap** Scratch) const {
  // Comes before the source is set, because Cairo ties a pattern to the matrix in force at that
  // moment. Image and shader patterns therefore follow the canvas matrix plus the offset.
  SetOffsetMatrix(Cr, mCtm, Dx, Dy);
  const GfxShader* Shader = Paint.Shader();
  cairo_pattern_t* Pattern = nullptr;
  if (Image != nullptr) {
    // A colour image takes precedence over the paint's shader.
    Pattern = GfxCreateImagePattern(*Image, Paint.IsFilterBitmap());
  } else if (Shader == nullptr) {
    GfxSetSourcePixel(Cr, GfxPremultiply(Paint.Color()));
    return EFI_SUCCESS;
  } else if (Shader->Kind() == GfxShaderKind::Sweep) {
    GfxBitmap* Sweep = GfxBitmap::Create(GfxPixelFormat::Argb8888, Area.Width(), Area.Height());
    if (Sweep == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    GfxMatrix ToDevice = GfxMatrix::Concat(GfxMatrix::Translation(Dx, Dy), mCtm);
    // The sweep's pixels are computed for Cr's device space, so the matrix includes the offset,
    // and Area's corner tells which device pixel the bitmap's first pixel stands for.
    EFI_STATUS Status = Shader->RenderSweep(Sweep, Area.Left, Area.Top, ToDevice, Paint.Alpha());
    if (EFI_ERROR(Status)) {
      delete Sweep;
      return Status;
    }
    *Scratch = Sweep;
    // Under the identity matrix the sweep bitmap lands pixel for pixel on Area. Putting the offset
    // matrix back afterwards does not move the source, which is already tied down.
    cairo_identity_matrix(Cr);
    cairo_set_source_surface(Cr, Sweep->Surface(), Area.Left, Area.Top);
    cairo_pattern_set_filter(cairo_get_source(Cr), CAIRO_FILTER_NEAREST);
    SetOffsetMatrix(Cr, mCtm, Dx, Dy);
    return EFI_SUCCESS;
  } else {
    // A shader that cannot take alpha gets 255 here; Draw has put the paint's alpha into
    // LateAlpha, and a later step applies it.
    Pattern = Shader->CreatePattern(Shader->TakesAlpha() ? Paint.Alpha() : 255, Paint.IsFilterBitmap());
  }
  if (Pattern == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  cairo_set_source(Cr, Pattern);
  // cairo_set_source took its own reference.
  cairo_pattern_destroy(Pattern);
  return EFI_SUCCESS;
}

// Measures the shape in device pixels, pen included when it is stroked, without regard to the
// clip. FALSE means the extents are empty, which the callers treat as nothing to draw.
BOOLEAN GfxRenderer::ShapeBounds(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P,
                                 GfxIRect* Bounds) const {
  cairo_save(mCr);
  AppendShape(mCr, Shape, 0, 0);
  double X1, Y1, X2, Y2;
  if (Shape.Stroke) {
    SetPen(mCr, Shape, Paint, 0, 0);
    cairo_stroke_extents(mCr, &X1, &Y1, &X2, &Y2);
  } else {
    cairo_fill_extents(mCr, &X1, &Y1, &X2, &Y2);
  }
  // The extents are in the user space of the matrix in force; map them.
  double Xs[4] = {X1, X2, X1, X2};
  double Ys[4] = {Y1, Y1, Y2, Y2};
  double L = 0, T = 0, R = 0, B = 0;
  // All four corners are mapped because a rotation can make any of them the extreme. Turned by 45
  // degrees, the square (0, 0)-(10, 10) spans about -7.07 to 7.07 across and 0 to 14.14 down; its
  // corners (0, 0) and (10, 10) alone would give no width.
  for (int I = 0; I < 4; I++) {
    cairo_user_to_device(mCr, &Xs[I], &Ys[I]);
    L = I == 0 ? Xs[I] : GfxMin(L, Xs[I]);
    R = I == 0 ? Xs[I] : GfxMax(R, Xs[I]);
    T = I == 0 ? Ys[I] : GfxMin(T, Ys[I]);
    B = I == 0 ? Ys[I] : GfxMax(B, Ys[I]);
  }
  // The path is not part of the state cairo_restore brings back, so without this the measured
  // outline would remain in the canvas context.
  cairo_new_path(mCr);
  cairo_restore(mCr);
  // Written as negated comparisons so that NaN extents also count as empty.
  if (!(X2 > X1) || !(Y2 > Y1)) {
    return FALSE;
  }
  // One pixel of slack for anti-aliased edges.
  *Bounds = GfxRoundOutRect(GfxRect{static_cast<float>(L), static_cast<float>(T), static_cast<float>(R),
                                    static_cast<float>(B)})
                .Outset(1);
  return TRUE;
}

EFI_STATUS GfxRenderer::Draw(const GfxShape& Shape, const GfxPaint& Paint, const GfxImageSource* Image) {
  if (Shape.Path == nullptr || !Shape.Path->IsValid()) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Recurses just once, since the replacement paint is in Src mode. Shader and colour filter are
  // left out, while the pen, anti-aliasing and mask filter are copied because they shape the
  // coverage.
  if (Paint.TransferMode() == GfxTransferMode::Clear) {
    // Clear is Src of transparent black: the colours do not matter, only the
    // coverage. (Cairo's own CLEAR is not reliable for non-anti-aliased
    // strokes.)
    GfxPaint Cleared;
    Cleared.SetColor(0);
    Cleared.SetTransferMode(GfxTransferMode::Src);
    Cleared.SetAntiAlias(Paint.IsAntiAlias());
    Cleared.SetFilterBitmap(Paint.IsFilterBitmap());
    Cleared.SetStrokeWidth(Paint.StrokeWidth());
    Cleared.SetStrokeCap(Paint.StrokeCap());
    Cleared.SetStrokeJoin(Paint.StrokeJoin());
    Cleared.SetStrokeMiter(Paint.StrokeMiter());
    Cleared.SetMaskFilter(Paint.MaskFilter());
    // An A8 image still matters because it supplies coverage; a colour image would replace the
    // transparent source and is dropped.
    BOOLEAN MaskImage = Image != nullptr && Image->Bitmap->Format() == GfxPixelFormat::A8;
    return Draw(Shape, Cleared, MaskImage ? Image : nullptr);
  }
  GfxIRect Clip;
  if (Shape.Path->IsEmpty() || !DeviceClip(&Clip)) {
    return EFI_SUCCESS;
  }
  Plan P{};
  BOOLEAN MaskImage = Image != nullptr && Image->Bitmap->Format() == GfxPixelFormat::A8;
  P.ColorImage = MaskImage ? nullptr : Image;
  P.MaskImage = MaskImage ? Image : nullptr;
  const GfxShader* Shader = Paint.Shader();
  // Plain colours and shaders that take alpha carry it in the source itself. For the rest it is
  // kept in LateAlpha, e.g. 128 for a bitmap drawn at paint alpha 128; 255 means nothing is left
  // to apply.
  BOOLEAN AlphaLate = P.ColorImage != nullptr || (Shader != nullptr && !Shader->TakesAlpha());
  P.LateAlpha = AlphaLate ? Paint.Alpha() : 255;
  BOOLEAN Bounded = GfxModeIsBounded(Paint.TransferMode());
  P.NeedColors = Paint.ColorFilter() != nullptr;
  // A fill can be confined by a Cairo clip, but a stroke cannot be turned into one, so a stroke
  // needs a mask when the mode is unbounded, alpha is late or the colours are filtered. Fill plus
  // stroke also needs one: drawn one after the other, they would blend twice where they overlap.
  P.NeedMask = Paint.MaskFilter() != nullptr || MaskImage ||
               (Shape.Stroke && (Shape.Fill || !Bounded || P.LateAlpha != 255 || P.NeedColors));
  if (!P.NeedColors && !P.NeedMask) {
    return DrawDirect(Shape, Paint, P, Clip);
  }
  return DrawLayered(Shape, Paint, P, Clip);
}

EFI_STATUS GfxRenderer::DrawDirect(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P,
                                   const GfxIRect& Clip) {
  // Area matters for the sweep alone, as the size of the bitmap SetSource renders; other sources
  // ignore it.
  GfxIRect Area = Clip;
  const GfxShader* Shader = Paint.Shader();
  if (P.ColorImage == nullptr && Shader != nullptr && Shader->Kind() == GfxShaderKind::Sweep) {
    // Render the sweep only where the shape is.
    GfxIRect ShapeArea;
    if (!ShapeBounds(Shape, Paint, P, &ShapeArea) || !Area.Intersect(ShapeArea)) {
      return EFI_SUCCESS;
    }
  }
  GfxBitmap* Scratch = nullptr;
  cairo_save(mCr);
  EFI_STATUS Status = SetSource(mCr, Paint, P.ColorImage, 0, 0, Area, &Scratch);
  if (!EFI_ERROR(Status)) {
    cairo_set_operator(mCr, static_cast<cairo_operator_t>(GfxCairoOperator(Paint.TransferMode())));
    cairo_set_antialias(mCr, Antialias(Paint));
    AppendShape(mCr, Shape, 0, 0);
    if (Shape.Stroke) {
      SetPen(mCr, Shape, Paint, 0, 0);
      // Draw sends a stroke here only when it has no fill, the mode is bounded and LateAlpha is
      // 255, so no clip or extra alpha is needed.
      cairo_stroke(mCr);
    } else if (GfxModeIsBounded(Paint.TransferMode()) && P.LateAlpha == 255) {
      cairo_fill(mCr);
    } else {
      // Through a clip, so that the mode reaches only the covered pixels.
      cairo_clip(mCr);
      cairo_paint_with_alpha(mCr, P.LateAlpha / 255.0);
    }
    Status = CairoResult(mCr);
  }
  // Runs before Scratch is deleted, so that the canvas context no longer has the sweep's surface
  // as its source. Deleting a null Scratch does nothing.
  cairo_restore(mCr);
  delete Scratch;
  return Status;
}

// Fills the whole of Bounds with the paint's colours, regardless of the shape; the coverage comes
// later from the mask or a clip.
EFI_STATUS GfxRenderer::RenderColors(const GfxPaint& Paint, const Plan& P, const GfxIRect& Bounds,
                                     GfxBitmap** Colors) {
  GfxBitmap* Out = nullptr;
  cairo_t* Cr = nullptr;
  if (EFI_ERROR(CreateLayer(GfxPixelFormat::Argb8888, Bounds, &Out, &Cr))) {
    return EFI_OUT_OF_RESOURCES;
  }
  GfxBitmap* Scratch = nullptr;
  EFI_STATUS Status = SetSource(Cr, Paint, P.ColorImage, -Bounds.Left, -Bounds.Top, Out->Bounds(), &Scratch);
  if (!EFI_ERROR(Status)) {
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    // Late alpha goes in ahead of the colour filter, so the filter sees it. Later steps must not
    // apply it again: RenderMask skips ScaleMask and ComposeUnbounded paints at 1.0 when there are
    // colours.
    cairo_paint_with_alpha(Cr, P.LateAlpha / 255.0);
    Status = CairoResult(Cr);
  }
  cairo_destroy(Cr);
  delete Scratch;
  // Pending Cairo drawing must reach the pixels before the filter works on them.
  cairo_surface_flush(Out->Surface());
  if (!EFI_ERROR(Status) && Paint.ColorFilter() != nullptr) {
    Status = Paint.ColorFilter()->Apply(Out, Out->Bounds());
  }
  return HandOver(Status, Out, Colors);
}

EFI_STATUS GfxRenderer::RenderMask(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P,
                                   const GfxIRect& Bounds, GfxBitmap** Mask) {
  GfxBitmap* Out = nullptr;
  cairo_t* Cr = nullptr;
  if (EFI_ERROR(CreateLayer(GfxPixelFormat::A8, Bounds, &Out, &Cr))) {
    return EFI_OUT_OF_RESOURCES;
  }
  cairo_set_antialias(Cr, Antialias(Paint));
  cairo_set_source_rgba(Cr, 0, 0, 0, 1);
  AppendShape(Cr, Shape, -Bounds.Left, -Bounds.Top);
  if (P.MaskImage != nullptr) {
    // The shape becomes a clip and the A8 image is painted through it, so the coverage is the
    // image's, cut to the shape.
    cairo_clip(Cr);
    cairo_pattern_t* Pattern = GfxCreateImagePattern(*P.MaskImage, Paint.IsFilterBitmap());
    if (Pattern != nullptr) {
      SetOffsetMatrix(Cr, mCtm, -Bounds.Left, -Bounds.Top);
      cairo_set_source(Cr, Pattern);
      cairo_pattern_destroy(Pattern);
      cairo_paint(Cr);
    }
  } else {
    if (Shape.Fill) {
      // Keeps the path for the stroke that may follow. Both are laid over each other in opaque
      // black, so a pixel fully covered by fill and stroke still ends at 255.
      cairo_fill_preserve(Cr);
    }
    if (Shape.Stroke) {
      SetPen(Cr, Shape, Paint, -Bounds.Left, -Bounds.Top);
      cairo_stroke(Cr);
    }
  }
  EFI_STATUS Status = CairoResult(Cr);
  cairo_destroy(Cr);
  cairo_surface_flush(Out->Surface());
  if (!EFI_ERROR(Status) && Paint.MaskFilter() != nullptr) {
    Status = Paint.MaskFilter()->Apply(Out);
  }
  // In a bounded mode, scaling the coverage has the effect of paint alpha, and it happens after
  // the mask filter so that the filter sees full coverage. Filtered colours already contain the
  // alpha, and ComposeUnbounded applies it to the colours instead.
  if (!EFI_ERROR(Status) && !P.NeedColors && P.LateAlpha != 255 && GfxModeIsBounded(Paint.TransferMode())) {
    ScaleMask(Out, P.LateAlpha);
  }
  return HandOver(Status, Out, Mask);
}

EFI_STATUS GfxRenderer::DrawLayered(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P,
                                    const GfxIRect& Clip) {
  INT32 Margin = Paint.MaskFilter() != nullptr ? Paint.MaskFilter()->Margin() : 0;
  GfxIRect Bounds;
  if (!ShapeBounds(Shape, Paint, P, &Bounds)) {
    return EFI_SUCCESS;
  }
  Bounds = Bounds.Outset(Margin);
  // The clip grows by the margin too, because coverage just outside it can spread in through the
  // mask filter. With margin 8, a clip of 0 to 100 and a shape of 90 to 200, the working range is
  // 82 to 108.
  if (!Bounds.Intersect(Clip.Outset(Margin))) {
    return EFI_SUCCESS;
  }
  GfxBitmap* Colors = nullptr;
  GfxBitmap* Mask = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  if (P.NeedColors) {
    Status = RenderColors(Paint, P, Bounds, &Colors);
  }
  if (!EFI_ERROR(Status) && P.NeedMask) {
    Status = RenderMask(Shape, Paint, P, Bounds, &Mask);
  }
  // An unbounded mode without a mask takes the other branch, where a clip to the shape confines
  // it.
  if (!EFI_ERROR(Status) && Mask != nullptr && !GfxModeIsBounded(Paint.TransferMode())) {
    Status = ComposeUnbounded(Paint, P, Bounds, Colors, Mask);
  } else if (!EFI_ERROR(Status)) {
    GfxBitmap* Scratch = nullptr;
    cairo_save(mCr);
    if (Colors != nullptr) {
      cairo_identity_matrix(mCr);
      cairo_set_source_surface(mCr, Colors->Surface(), Bounds.Left, Bounds.Top);
      cairo_pattern_set_filter(cairo_get_source(mCr), CAIRO_FILTER_NEAREST);
    } else {
      Status = SetSource(mCr, Paint, P.ColorImage, 0, 0, Bounds, &Scratch);
    }
    if (!EFI_ERROR(Status)) {
      cairo_set_operator(mCr, static_cast<cairo_operator_t>(GfxCairoOperator(Paint.TransferMode())));
      if (Mask != nullptr) {
        // Places the mask in device pixels. The source keeps the matrix it was set under, so this
        // does not shift the colours.
        cairo_identity_matrix(mCr);
        cairo_mask_surface(mCr, Mask->Surface(), Bounds.Left, Bounds.Top);
      } else {
        cairo_set_antialias(mCr, Antialias(Paint));
        AppendShape(mCr, Shape, 0, 0);
        cairo_clip(mCr);
        // Without a mask the colours were rendered, since Draw asks for at least one of the two,
        // and they already hold the late alpha; hence full strength.
        cairo_paint(mCr);
      }
      Status = CairoResult(mCr);
    }
    cairo_restore(mCr);
    delete Scratch;
  }
  delete Colors;
  delete Mask;
  return Status;
}

EFI_STATUS GfxRenderer::ComposeUnbounded(const GfxPaint& Paint, const Plan& P, const GfxIRect& Bounds,
                                         GfxBitmap* Colors, GfxBitmap* Mask) {
  // Result = Mode(S, D) where the mask covers, D elsewhere: compose a copy
  // of the destination with the mode, then lay the copy back through the
  // mask.
  GfxBitmap* Copy = nullptr;
  cairo_t* Cr = nullptr;
  if (EFI_ERROR(CreateLayer(GfxPixelFormat::Argb8888, Bounds, &Copy, &Cr))) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The copy starts with what the canvas shows inside Bounds, because the mode needs the real
  // destination to work on. The group target is the surface mCr is drawing to at present, also
  // inside a pushed group.
  cairo_set_source_surface(Cr, cairo_get_group_target(mCr), -Bounds.Left, -Bounds.Top);
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(Cr);
  GfxBitmap* Scratch = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Colors != nullptr) {
    cairo_set_source_surface(Cr, Colors->Surface(), 0, 0);
  } else {
    Status = SetSource(Cr, Paint, P.ColorImage, -Bounds.Left, -Bounds.Top, Copy->Bounds(), &Scratch);
  }
  if (!EFI_ERROR(Status)) {
    cairo_identity_matrix(Cr);
    cairo_set_operator(Cr, static_cast<cairo_operator_t>(GfxCairoOperator(Paint.TransferMode())));
    // The paint's alpha goes with the colours here, not with the coverage.
    cairo_paint_with_alpha(Cr, Colors != nullptr ? 1.0 : P.LateAlpha / 255.0);
    Status = CairoResult(Cr);
  }
  cairo_destroy(Cr);
  delete Scratch;
  // Until here the canvas is untouched, so a failed composition leaves it as it was.
  if (!EFI_ERROR(Status)) {
    cairo_surface_flush(Copy->Surface());
    cairo_save(mCr);
    cairo_identity_matrix(mCr);
    cairo_set_source_surface(mCr, Copy->Surface(), Bounds.Left, Bounds.Top);
    cairo_set_operator(mCr, CAIRO_OPERATOR_SOURCE);
    // SOURCE through a mask mixes by coverage: 0 keeps the canvas, 255 takes the copy, and 128
    // over a canvas value of 0 and a copy value of 200 gives about 100. The canvas clip still
    // applies.
    cairo_mask_surface(mCr, Mask->Surface(), Bounds.Left, Bounds.Top);
    Status = CairoResult(mCr);
    cairo_restore(mCr);
  }
  delete Copy;
  return Status;
}
